#pragma once
// JSON types. Values that cross to the pages keep the member order the code writes
// (`Json`); trees kept in store files are sorted maps (`StoreJson`), so that a pretty-printed
// save lists keys in ascending byte order at every level.
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tovika {

using Json = nlohmann::ordered_json;
using StoreJson = nlohmann::json;

// Converts between the two trees without a text round trip.
StoreJson to_store_json(const Json& v);
Json from_store_json(const StoreJson& v);

// Arrays and objects nested deeper than this are refused when text is parsed: the trees are
// copied, converted and printed recursively, and no value of this program comes near it.
inline constexpr int kMaxJsonDepth = 128;

// Parses one JSON text; nullopt when it is malformed or nested deeper than `max_depth`.
std::optional<Json> parse_json_bounded(std::string_view text, int max_depth = kMaxJsonDepth);

// A whole number from 0 to 4294967295 (signed or unsigned in the tree); nothing for any other value.
template <class J>
std::optional<std::uint32_t> as_uint32(const J& v) {
  if (v.is_number_unsigned()) {
    const auto n = v.template get<std::uint64_t>();
    if (n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
  } else if (v.is_number_integer()) {
    const auto n = v.template get<std::int64_t>();
    if (n >= 0 && n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
  }
  return std::nullopt;
}

}  // namespace tovika
