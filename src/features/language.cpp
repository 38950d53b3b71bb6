#include "features/language.h"

#include "core/catalogue.h"
#include "core/host.h"
#include "features/settings.h"

namespace tovika {

std::string effective_language(const Settings& settings, const Host& host) {
  return Catalogues::embedded().resolve_language(settings.language, host.system_locales());
}

Json get_language(const Host& host) {
  return Json{{"system", Catalogues::embedded().system_language(host.system_locales())}};
}

}  // namespace tovika
