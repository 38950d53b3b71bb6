#pragma once
// The language the program speaks: the setting `language`, or the system's for "system".
#include <string>

#include "core/json.h"

namespace tovika {

class Host;
struct Settings;

// The tag of the catalogue the program's texts come from now (docs/i18n.md).
std::string effective_language(const Settings& settings, const Host& host);

// `get_language`: `{"system": tag}`, the catalogue the system's locales choose (never "system").
Json get_language(const Host& host);

}  // namespace tovika
