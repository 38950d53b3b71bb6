#include "platform/system_locale.h"

#include <string_view>

namespace tovika::platform {

namespace {

bool is_c_locale(std::string_view locale) {
  const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  return name == "C" || name == "POSIX";
}

}  // namespace

std::vector<std::string> locale_preferences(const LocaleVariables& vars) {
  const char* locale = nullptr;
  for (const char* v : {vars.lc_all, vars.lc_messages, vars.lang}) {
    if (v && *v) {
      locale = v;
      break;
    }
  }
  if (!locale || is_c_locale(locale)) return {};
  std::vector<std::string> out;
  if (vars.language) {
    std::string_view list(vars.language);
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      const std::string_view entry = list.substr(0, colon);
      if (!entry.empty()) out.emplace_back(entry);
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  out.emplace_back(locale);
  return out;
}

}  // namespace tovika::platform
