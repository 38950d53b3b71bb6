// The user's languages from the environment, as gettext reads it.
#include "platform/system_locale.h"

#include <cstdlib>

namespace tovika::platform {

std::vector<std::string> system_locales() {
  LocaleVariables vars;
  vars.lc_all = std::getenv("LC_ALL");
  vars.lc_messages = std::getenv("LC_MESSAGES");
  vars.lang = std::getenv("LANG");
  vars.language = std::getenv("LANGUAGE");
  return locale_preferences(vars);
}

}  // namespace tovika::platform
