#include "shell/app_config.h"

#include "core/catalogue.h"
#include "core/config.h"
#include "core/host.h"
#include "platform/system_locale.h"
#include "shell/permissions.h"

namespace tovika::shell {

std::string page_url(std::string_view origin, const WindowConfig& window) {
  return std::string(origin) + "/" + std::string(kPageDocument) + "#" + window.route;
}

std::string preference_title(std::string_view language) { return text(language, "native.prefs.title"); }

std::vector<WindowConfig> window_configs() {
  std::vector<WindowConfig> out;

  WindowConfig pet;
  pet.label = std::string(kMainWindow);
  pet.title = std::string(config::kProductName);
  pet.route = "/";
  pet.width = kPetWidth;
  pet.height = kPetHeight;
  pet.visible = true;
  pet.transparent = true;
  pet.decorated = false;
  pet.keep_above = true;
  pet.skip_taskbar = true;
  pet.skip_pager = true;
  pet.resizable = false;
  out.push_back(pet);

  WindowConfig prefs;
  prefs.label = std::string(kPreferenceWindow);
  prefs.title = preference_title(Catalogues::embedded().system_language(platform::system_locales()));
  prefs.route = "/preference";
  prefs.width = kPreferenceWidth;
  prefs.height = kPreferenceHeight;
  prefs.min_width = kPreferenceMinWidth;
  prefs.min_height = kPreferenceMinHeight;
  prefs.visible = false;
  prefs.skip_taskbar = true;
  out.push_back(prefs);
  return out;
}

Status check_built_in_config(const PluginRegistry& plugins) {
  const PermissionSet set = app_permission_set(plugins);
  if (!set.unknown_ids().empty()) return Error{"unknown permission " + set.unknown_ids().front()};
  return ok_status();
}

}  // namespace tovika::shell
