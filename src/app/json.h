#pragma once
// JSON types. Values that cross to the pages keep the member order the code writes
// (`Json`); trees kept in store files are sorted maps (`StoreJson`), so that a pretty-printed
// save lists keys in ascending byte order at every level.
#include <nlohmann/json.hpp>

namespace tovika {

using Json = nlohmann::ordered_json;
using StoreJson = nlohmann::json;

// Converts between the two trees without a text round trip.
StoreJson to_store_json(const Json& v);
Json from_store_json(const StoreJson& v);

}  // namespace tovika
