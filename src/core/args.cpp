#include "core/args.h"

#include <cmath>
#include <limits>

namespace tovika {

namespace {

std::string missing(std::string_view key, std::string_view command) {
  return invalid_args(key, command, missing_key(key, command));
}

std::string_view type_name(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "an integer";
    case Json::value_t::number_float:
      return "a number";
    default:
      return "an unsupported value";
  }
}

std::string wrong_type(std::string_view key, std::string_view command, const Json& v, std::string_view expected) {
  return invalid_args(key, command, "expected " + std::string(expected) + ", found " + std::string(type_name(v)));
}

const Json* find(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(std::string(key));
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += command;
  out += "`: ";
  out += reason;
  return out;
}

std::string missing_key(std::string_view key, std::string_view command) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

Result<bool> read_bool(const Json& args, std::string_view key, std::string_view command) {
  const Json* v = find(args, key);
  if (!v) return Error{missing(key, command)};
  if (!v->is_boolean()) return Error{wrong_type(key, command, *v, "a boolean")};
  return v->get<bool>();
}

Result<std::string> read_string(const Json& args, std::string_view key, std::string_view command) {
  const Json* v = find(args, key);
  if (!v) return Error{missing(key, command)};
  if (!v->is_string()) return Error{wrong_type(key, command, *v, "a string")};
  return v->get<std::string>();
}

Result<double> read_number(const Json& args, std::string_view key, std::string_view command) {
  const Json* v = find(args, key);
  if (!v) return Error{missing(key, command)};
  if (!v->is_number()) return Error{wrong_type(key, command, *v, "a number")};
  double d = v->get<double>();
  if (!std::isfinite(d)) return Error{invalid_args(key, command, "expected a finite number")};
  return d;
}

Result<std::int64_t> read_integer(const Json& args, std::string_view key, std::string_view command, std::int64_t lo,
                                  std::int64_t hi) {
  const Json* v = find(args, key);
  if (!v) return Error{missing(key, command)};
  std::int64_t n = 0;
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return Error{invalid_args(key, command, "integer out of range")};
    n = static_cast<std::int64_t>(u);
  } else if (v->is_number_integer()) {
    n = v->get<std::int64_t>();
  } else {
    return Error{wrong_type(key, command, *v, "an integer")};
  }
  if (n < lo || n > hi) return Error{invalid_args(key, command, "integer out of range")};
  return n;
}

Result<std::uint64_t> read_u64(const Json& args, std::string_view key, std::string_view command) {
  const Json* v = find(args, key);
  if (!v) return Error{missing(key, command)};
  // JSON integers only: 2.0 and 2.5 are floats, -1 is negative, "3" is a string.
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
  return Error{invalid_args(key, command, "expected a non-negative integer")};
}

Result<Json> read_object(const Json& args, std::string_view key, std::string_view command) {
  const Json* v = find(args, key);
  if (!v) return Error{missing(key, command)};
  if (!v->is_object()) return Error{wrong_type(key, command, *v, "an object")};
  return *v;
}

Result<std::optional<std::string>> read_optional_string(const Json& args, std::string_view key,
                                                        std::string_view command) {
  const Json* v = find(args, key);
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return Error{wrong_type(key, command, *v, "a string")};
  return std::optional<std::string>{v->get<std::string>()};
}

}  // namespace tovika
