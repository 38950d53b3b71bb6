#pragma once
// What a page may do in its view beyond showing the program's own pages: which navigations load,
// which go to the system's handler instead, and what its context menu keeps.
#include <webkit2/webkit2.h>

#include "shell/window.h"

namespace tovika::shell {

// A navigation a page asks for: to load in its view, or in a new window.
struct NavigationRequest {
  bool new_window = false;
  const char* uri = nullptr;  // may be null
  bool user_gesture = false;
  guint button = 0;     // the mouse button of the click that asked for it (0: none)
  guint modifiers = 0;  // GdkModifierType of that click
};

enum class NavigationVerdict {
  Load,         // a program page, in this view
  OpenOutside,  // in the system's handler, not here
  Refuse,
};

// Only the program's pages load. A primary click on a web, mail or phone link that asks for a new
// window, or is made with Ctrl or Shift held (and no Alt, Meta or Super), goes to the system's
// handler; everything else is refused.
NavigationVerdict judge_navigation(const NavigationRequest& request);

// Holds `view` to these rules; `facilities` opens what goes outside and must outlive the view.
void apply_page_policy(WebKitWebView* view, Facilities& facilities);

// What a page's own context menu keeps: the entries that edit text (copy, paste, spelling, input
// methods…), without separators at either end or two in a row; everything that navigates,
// downloads or inspects goes. Answers whether any entry is left (no menu is shown otherwise).
bool keep_text_editing_entries(WebKitContextMenu* menu);

}  // namespace tovika::shell
