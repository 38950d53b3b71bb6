#pragma once
// The built-in configuration of the program's windows and pages, the same for every backend:
// which windows exist, their size and attributes, and where their pages are served.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tovika::shell {

// The pages are served from the bundle inside the program under this scheme and host
// ("tovika://app/index.html"); nothing else is ever loaded into a window.
inline constexpr std::string_view kPageScheme = "tovika";
inline constexpr std::string_view kPageOrigin = "tovika://app";
inline constexpr std::string_view kPageDocument = "index.html";

// Logical pixels.
inline constexpr int kPetWidth = 320;
inline constexpr int kPetHeight = 360;
inline constexpr int kPreferenceWidth = 720;
inline constexpr int kPreferenceHeight = 560;
inline constexpr int kPreferenceMinWidth = 640;
inline constexpr int kPreferenceMinHeight = 480;

struct WindowConfig {
  std::string label;
  std::string title;
  std::string route;  // the page's hash route: "/" or "/preference"
  int width = 0;
  int height = 0;
  int min_width = 0;  // 0: no minimum
  int min_height = 0;
  bool visible = true;
  bool transparent = false;
  bool decorated = true;
  bool keep_above = false;
  bool skip_taskbar = false;
  bool skip_pager = false;
  bool resizable = true;
};

// The address of a window's page under `origin` ("tovika://app/index.html#/preference").
std::string page_url(std::string_view origin, const WindowConfig& window);

// The windows, in the order they are created: "main" (the pet) first, then "preference", titled
// in the system's language (the shell re-titles them in the setting's once it is read).
std::vector<WindowConfig> window_configs();

// The preferences window's title in the language of the catalogue `language`.
std::string preference_title(std::string_view language);

class PluginRegistry;

// Checks the built-in configuration that is not fixed at compile time (the references of the
// permission set the shell builds with these plugins); the error names what is wrong.
Status check_built_in_config(const PluginRegistry& plugins);

}  // namespace tovika::shell
