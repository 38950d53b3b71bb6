#include "features/window_rules.h"

#include "core/host.h"

namespace tovika {

void show_window_label(Host& host, std::string_view label) {
  if (label == kPreferenceWindow) {
    host.set_pet_click_through(true);
    host.reveal_window(kPreferenceWindow);
  } else {
    host.set_pet_click_through(false);
    host.reveal_window(kMainWindow);
  }
}

void on_window_close_requested(Host& host, std::string_view label) {
  if (label == kPreferenceWindow) host.set_pet_click_through(false);
}

}  // namespace tovika
