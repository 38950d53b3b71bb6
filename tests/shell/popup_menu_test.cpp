// Menus popped up at the pointer over a window, on a private X server.
#include "shell/gtk/popup_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop.h"
#include "support/main_loop.h"

namespace tovika::shell {
namespace {

using namespace std::chrono_literals;

using testing::pump_for;
using testing::pump_until;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testing::DesktopEnvironment);

struct PopupTest : ::testing::Test {
  GtkWidget* window = nullptr;
  void SetUp() override {
    if (!testing::desktop().ready) GTEST_SKIP() << "needs Xvfb and dbus-daemon";
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  }
  void TearDown() override {
    if (window) gtk_widget_destroy(window);
  }
  GtkMenu* attached_menu() {
    GList* menus = gtk_menu_get_for_attach_widget(window);
    GtkMenu* m = menus ? GTK_MENU(menus->data) : nullptr;
    return m;
  }
};

TEST_F(PopupTest, PopsUpAtThePointerWithoutAStoredPressAndCallsBackTheItem) {
  gtk_widget_show(window);
  pump_for(100ms);
  std::vector<std::string> picked;
  ASSERT_TRUE(popup_menu(window, nullptr, {{"ctx-settings", "打开设置"}, {"ctx_quit", "退出_Tovika"}},
                         [&](const std::string& id) { picked.push_back(id); })
                  .ok());
  GtkMenu* menu = attached_menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(menu)));
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  ASSERT_EQ(g_list_length(items), 2u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(g_list_nth_data(items, 1))), "退出_Tovika");
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), GTK_WIDGET(g_list_nth_data(items, 1)), TRUE);
  g_list_free(items);
  EXPECT_EQ(picked, std::vector<std::string>{"ctx_quit"});
  // The closed menu goes away once the main loop has run.
  ASSERT_TRUE(pump_until([&] { return attached_menu() == nullptr; }));
}

TEST_F(PopupTest, UsesTheStoredPressWhenThereIsOne) {
  gtk_widget_show(window);
  pump_for(100ms);
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  press->button.button = 3;
  press->button.x = 20;
  press->button.y = 30;
  gdk_event_set_device(press, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  EXPECT_TRUE(popup_menu(window, press, {{"a", "A"}}, [](const std::string&) {}).ok());
  gdk_event_free(press);
  ASSERT_NE(attached_menu(), nullptr);
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(attached_menu()));
  ASSERT_TRUE(pump_until([&] { return attached_menu() == nullptr; }));
}

TEST_F(PopupTest, RefusesAHiddenWindowAndAnEmptyMenu) {
  EXPECT_FALSE(popup_menu(window, nullptr, {{"a", "A"}}, [](const std::string&) {}).ok());
  gtk_widget_show(window);
  pump_for(50ms);
  EXPECT_FALSE(popup_menu(window, nullptr, {}, [](const std::string&) {}).ok());
  EXPECT_EQ(attached_menu(), nullptr);
}

}  // namespace
}  // namespace tovika::shell
