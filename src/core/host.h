#pragma once
// The core's view of the running shell: what commands and background threads may ask of it.
// The GTK shell implements it; tests use a recording fake.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "platform/system_locale.h"

namespace tovika {

class Autostart;

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kPreferenceWindow = "preference";

class Host {
 public:
  virtual ~Host() = default;

  // Sends an event to every window (target empty) or to the window with that label only.
  // Safe to call from any thread; never throws; a failed delivery is ignored.
  virtual void emit(std::string_view event, const Json& payload, std::optional<std::string> target) = 0;

  // Shows, un-minimises and focuses the window with that label, as a task; returns at once.
  virtual void reveal_window(std::string_view label) = 0;

  // Makes the pet window let the mouse through (on) or take it again (off).
  virtual void set_pet_click_through(bool on) = 0;

  // Ends the application with the code: windows close, the event loop ends, the process exits.
  virtual void exit(int code) = 0;

  // The autostart facility of this platform.
  virtual Autostart& autostart() = 0;

  // True when the program runs as a native Wayland client (no X server it could reach), where the
  // desktop leaves the pet's keep-above and its place off and the slacking detection sees no
  // native Wayland application.
  virtual bool native_wayland() const { return false; }

  // The languages the user wants, most wanted first, as the system says (platform/system_locale.h).
  virtual std::vector<std::string> system_locales() const { return platform::system_locales(); }
};

}  // namespace tovika
