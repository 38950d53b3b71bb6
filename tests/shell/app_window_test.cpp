// A GTK window with its web view, on a private desktop: a hidden window is never shown with an
// empty page.
#include "shell/gtk/app_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_window.h"
#include "shell/gtk/user_time.h"
#include "support/main_loop.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
// Xlib defines Status as a macro; this file means the shell's Status.
#undef Status

namespace tovika::shell {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testing::DesktopEnvironment);

struct HiddenWindow : testing::PageWindowTest {
  void SetUp() override {
    REQUIRE_DESKTOP();
    // "preference": hidden at start, its page not loaded.
    ASSERT_NO_FATAL_FAILURE(
        open_window(window_configs()[1], "<!doctype html><html><body style=\"background:#0a0\">page</body></html>"));
    ASSERT_FALSE(gtk_widget_get_visible(window->widget()));
  }
};

TEST_F(HiddenWindow, ShowingItBeforeItsPageLoadedLoadsThePageFirstAndShowsItWhenThere) {
  window->show();
  window->focus();
  // Asked for, so it counts as shown, but not on the screen with an empty page.
  EXPECT_TRUE(window->is_visible());
  EXPECT_FALSE(gtk_widget_get_visible(window->widget())) << "the window was mapped before its page had loaded";

  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_visible(window->widget()); }, 10s));
  EXPECT_TRUE(window->page_ready());
  EXPECT_FALSE(webkit_web_view_is_loading(window->view()));
  EXPECT_STREQ(webkit_web_view_get_uri(window->view()), "tovika://app/index.html#/preference");
}

TEST_F(HiddenWindow, HidingItBeforeThePageArrivedCancelsTheShow) {
  window->show();
  window->hide();
  EXPECT_FALSE(window->is_visible());
  ASSERT_TRUE(pump_until([&] { return window->page_ready(); }, 10s));
  testing::pump_for(50ms);
  EXPECT_FALSE(gtk_widget_get_visible(window->widget()));
  // Once the page is there, showing is immediate.
  window->show();
  EXPECT_TRUE(gtk_widget_get_visible(window->widget()));
}

// The _NET_WM_USER_TIME the window was mapped with (0 when it has none).
unsigned long user_time_of(GtkWidget* window) {
  GdkWindow* gw = gtk_widget_get_window(window);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gw));
  Atom type = None;
  int format = 0;
  unsigned long n = 0, left = 0;
  unsigned char* data = nullptr;
  unsigned long value = 0;
  if (XGetWindowProperty(display, GDK_WINDOW_XID(gw), XInternAtom(display, "_NET_WM_USER_TIME", False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &n, &left, &data) == Success &&
      data && n == 1)
    value = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return value;
}

TEST_F(HiddenWindow, AWindowShownForAUserActionIsMappedWithTheActionsTime) {
  window->load();
  ASSERT_TRUE(pump_until([&] { return window->page_ready(); }, 10s));
  GtkWidget* probe = gtk_invisible_new();
  gtk_widget_add_events(probe, GDK_PROPERTY_CHANGE_MASK);
  gtk_widget_realize(probe);
  const ServerTime clicked = gdk_x11_get_server_time(gtk_widget_get_window(probe)) - 20;
  gtk_widget_destroy(probe);
  // The click on a tray or menu item, then the page's request to show the window.
  user_actions().note(clicked, g_get_monotonic_time());
  window->show();
  window->focus();
  ASSERT_TRUE(gtk_widget_get_visible(window->widget()));
  EXPECT_EQ(user_time_of(window->widget()), clicked);
}

}  // namespace
}  // namespace tovika::shell
