// The strict argument readers of the command handler. Kept apart from the command table so that
// they can be built and fuzzed on their own.
#include <string>

#include "app/commands.h"

namespace tovika {
namespace {

Error invalid(std::string_view key, std::string_view command, std::string_view reason) {
  return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command) +
               "`: " + std::string(reason)};
}

// The member, or nullptr when the arguments are not an object or lack it.
const Json* find_arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

std::string unknown_command_error(std::string_view name) { return "unknown command " + std::string(name); }

Result<std::string> arg_string(const Json& args, std::string_view key, std::string_view command) {
  const Json* v = find_arg(args, key);
  if (!v) return invalid(key, command, "missing required key");
  if (!v->is_string()) return invalid(key, command, "expected a string");
  return v->get<std::string>();
}

Result<bool> arg_bool(const Json& args, std::string_view key, std::string_view command) {
  const Json* v = find_arg(args, key);
  if (!v) return invalid(key, command, "missing required key");
  if (!v->is_boolean()) return invalid(key, command, "expected a boolean");
  return v->get<bool>();
}

Result<std::uint64_t> arg_u64(const Json& args, std::string_view key, std::string_view command) {
  const Json* v = find_arg(args, key);
  if (!v) return invalid(key, command, "missing required key");
  // JSON integers only: 2.0 and 2.5 are floats, -1 is negative, "3" is a string.
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
  return invalid(key, command, "expected a non-negative integer");
}

Result<Json> arg_object(const Json& args, std::string_view key, std::string_view command) {
  const Json* v = find_arg(args, key);
  if (!v) return invalid(key, command, "missing required key");
  if (!v->is_object()) return invalid(key, command, "expected an object");
  return *v;
}

}  // namespace tovika
