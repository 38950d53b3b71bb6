#pragma once
// Strict readers for the arguments of every call a page makes: application commands, shell
// operations and plugin commands. An absent key or a value of the wrong JSON type gives
// "invalid args `key` for command `cmd`: reason", the one wording the pages see.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/json.h"

namespace tovika {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
// The reason for an absent key: "command CMD missing required key KEY".
std::string missing_key(std::string_view key, std::string_view command);

Result<bool> read_bool(const Json& args, std::string_view key, std::string_view command);
Result<std::string> read_string(const Json& args, std::string_view key, std::string_view command);
// Any JSON number, finite.
Result<double> read_number(const Json& args, std::string_view key, std::string_view command);
// A JSON integer within [lo, hi] (2.0 is a float, not an integer).
Result<std::int64_t> read_integer(const Json& args, std::string_view key, std::string_view command, std::int64_t lo,
                                  std::int64_t hi);
// A non-negative JSON integer.
Result<std::uint64_t> read_u64(const Json& args, std::string_view key, std::string_view command);
Result<Json> read_object(const Json& args, std::string_view key, std::string_view command);
// Absent or null gives nothing; any other value must be a string.
Result<std::optional<std::string>> read_optional_string(const Json& args, std::string_view key,
                                                        std::string_view command);

}  // namespace tovika
