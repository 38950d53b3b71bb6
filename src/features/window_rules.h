#pragma once
// Window rules of the core: which window `show_window_label` shows and the pet's click-through.
#include <string_view>

namespace tovika {

class Host;

// "preference" (exactly): the pet lets the mouse through and the preferences window is revealed;
// any other label: the pet takes the mouse again and is revealed.
void show_window_label(Host& host, std::string_view label);

// The close rule's core part: after a window has been hidden instead of closed.
void on_window_close_requested(Host& host, std::string_view label);

}  // namespace tovika
