#pragma once
// The languages the user wants the program's texts in, as the system says: locale names, most
// wanted first ("zh_CN.UTF-8", "en-US"). Empty when the system asks for none (the C locale).
#include <string>
#include <vector>

namespace tovika::platform {

// Linux: as gettext reads the environment (locale_preferences below); Windows: the user's
// preferred UI languages (GetUserPreferredUILanguages, else GetUserDefaultUILanguage).
std::vector<std::string> system_locales();

// The environment's values, null when unset.
struct LocaleVariables {
  const char* lc_all = nullptr;
  const char* lc_messages = nullptr;
  const char* lang = nullptr;
  const char* language = nullptr;
};

// gettext's rule: the locale is the first of LC_ALL, LC_MESSAGES and LANG that is set and not
// empty. Unless it is the C locale ("C", "POSIX", or either with a codeset such as "C.UTF-8"),
// the colon-separated entries of LANGUAGE come first, then the locale itself. The C locale (or no
// locale at all) wants nothing.
std::vector<std::string> locale_preferences(const LocaleVariables& vars);

}  // namespace tovika::platform
