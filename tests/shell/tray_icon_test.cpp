// The tray icon against a real X server (a private Xvfb) and a private session
// bus with a stand-in StatusNotifierWatcher served from this process: the protocol as a host sees
// it. What real tray hosts do with the item is e2e/tray_hosts.sh.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <optional>
#include <thread>

#include "shell/gtk/tray_icon.h"
#include "shell/gtk/user_time.h"
#include "support/fakes.h"
#include "desktop.h"
#include "support/main_loop.h"

#include <gdk/gdkx.h>
// Xlib defines Status as a macro; this file means the shell's Status.
#undef Status

namespace tovika::shell {
namespace {

using namespace std::chrono_literals;

using testing::pump_for;
using testing::pump_until;

// Counts the log records of the process (GLib accepts one writer per process; each test runs in
// a process of its own).
std::vector<std::string>& records() {
  static std::vector<std::string> all;
  return all;
}

int records_mentioning(std::string_view text) {
  int n = 0;
  for (const auto& r : records())
    if (r.find(text) != std::string::npos) ++n;
  return n;
}

GLogWriterOutput count_record(GLogLevelFlags flags, const GLogField* fields, gsize n, gpointer) {
  if (g_log_writer_default_would_drop(flags, nullptr)) return G_LOG_WRITER_HANDLED;
  for (gsize i = 0; i < n; ++i)
    if (std::string_view(fields[i].key) == "MESSAGE")
      records().push_back(fields[i].length < 0 ? static_cast<const char*>(fields[i].value)
                                               : std::string(static_cast<const char*>(fields[i].value),
                                                             static_cast<std::size_t>(fields[i].length)));
  return G_LOG_WRITER_HANDLED;
}

// The private desktop, with this process's log records counted from the start.
class CountingDesktop : public testing::DesktopEnvironment {
 public:
  void SetUp() override {
    g_log_set_writer_func(count_record, nullptr, nullptr);
    DesktopEnvironment::SetUp();
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new CountingDesktop);

// ---- a stand-in StatusNotifierWatcher on a connection of its own ----

struct Watcher {
  GDBusConnection* connection = nullptr;
  guint object = 0;
  std::vector<std::pair<std::string, std::string>> items;  // sender, argument

  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
    auto* w = static_cast<Watcher*>(self);
    if (std::string_view(method) == "RegisterStatusNotifierItem") {
      const gchar* arg = nullptr;
      g_variant_get(params, "(&s)", &arg);
      w->items.emplace_back(sender, arg);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                          gpointer self) {
    auto* w = static_cast<Watcher*>(self);
    const std::string_view p = property;
    if (p == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (p == "ProtocolVersion") return g_variant_new_int32(0);
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    for (auto& i : w->items) g_variant_builder_add(&b, "s", (i.first + i.second).c_str());
    return g_variant_builder_end(&b);
  }

  bool start() {
    static const char* xml =
        "<node><interface name='org.kde.StatusNotifierWatcher'>"
        "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
        "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
        "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
        "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
        "<property name='ProtocolVersion' type='i' access='read'/>"
        "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
        "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
        "<signal name='StatusNotifierHostRegistered'/>"
        "</interface></node>";
    connection =
        g_dbus_connection_new_for_address_sync(testing::desktop().bus_address.c_str(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr);
    if (!connection) return false;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable{on_call, on_get, nullptr, {}};
    object = g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this,
                                               nullptr, nullptr);
    g_dbus_node_info_unref(info);
    GVariant* reply =
        g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!reply) return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result == 1;
  }
  ~Watcher() {
    if (connection) {
      if (object) g_dbus_connection_unregister_object(connection, object);
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
  }

  // A call answered while the default main context runs (the item is served on this thread).
  GVariant* call(const std::string& dest, const std::string& path, const char* iface, const char* method,
                 GVariant* params) {
    struct Outcome {
      bool done = false;
      GVariant* value = nullptr;
    } outcome;
    g_dbus_connection_call(
        connection, dest.c_str(), path.c_str(), iface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
          auto* o = static_cast<Outcome*>(data);
          o->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, nullptr);
          o->done = true;
        },
        &outcome);
    pump_until([&] { return outcome.done; });
    return outcome.value;
  }
};

GdkPixbuf* test_icon() {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 32, 32);
  gdk_pixbuf_fill(p, 0xff8000ff);
  return p;
}

const std::vector<MenuEntry> kTrayMenu = {
    {"show-preference", "显示设置"}, {"toggle-main", "显示 · 隐藏宠物"}, {"quit", "退出Tovika"}};

std::string prop_string(GVariant* all, const char* key) {
  const gchar* s = nullptr;
  if (!g_variant_lookup(all, key, "&s", &s) && !g_variant_lookup(all, key, "&o", &s)) return {};
  return s;
}

// The dbusmenu ids and labels of the layout's top-level children.
std::vector<std::pair<int, std::string>> menu_entries(GVariant* layout_reply) {
  std::vector<std::pair<int, std::string>> out;
  guint revision = 0;
  GVariant* root = nullptr;
  g_variant_get(layout_reply, "(u@(ia{sv}av))", &revision, &root);
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* props = nullptr;
    g_variant_get_child(child, 0, "i", &id);
    props = g_variant_get_child_value(child, 1);
    const gchar* label = nullptr;
    if (g_variant_lookup(props, "label", "&s", &label)) out.emplace_back(id, label);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  return out;
}

// The tray item's properties as a host reads them (GetAll), kept for the test.
struct ItemProps {
  GVariant* all = nullptr;
  ~ItemProps() {
    if (all) g_variant_unref(all);
  }
  std::string str(const char* key) const { return prop_string(all, key); }
  bool flag(const char* key) const {
    gboolean b = FALSE;
    g_variant_lookup(all, key, "b", &b);
    return b;
  }
};

std::unique_ptr<ItemProps> read_item(Watcher& watcher, const std::string& service) {
  GVariant* reply = watcher.call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                                 g_variant_new("(s)", "org.kde.StatusNotifierItem"));
  if (!reply) return nullptr;
  auto out = std::make_unique<ItemProps>();
  out->all = g_variant_get_child_value(reply, 0);
  g_variant_unref(reply);
  return out;
}

std::vector<std::pair<int, std::string>> read_menu(Watcher& watcher, const std::string& service,
                                                   const std::string& menu_path, guint* revision = nullptr) {
  GVariant* layout = watcher.call(service, menu_path, "com.canonical.dbusmenu", "GetLayout",
                                  g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  if (!layout) return {};
  if (revision) g_variant_get_child(layout, 0, "u", revision);
  auto entries = menu_entries(layout);
  g_variant_unref(layout);
  return entries;
}

// Sends a host's click on the menu entry with dbusmenu id `id`; answers whether the item took it.
bool click(Watcher& watcher, const std::string& service, const std::string& menu_path, int id, guint32 timestamp = 0) {
  GVariant* r = watcher.call(service, menu_path, "com.canonical.dbusmenu", "Event",
                             g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), timestamp));
  if (!r) return false;
  g_variant_unref(r);
  return true;
}

// The registered item's bus name (the argument of its registration).
std::string registered_name(const Watcher& watcher) { return watcher.items.back().second; }

TEST(Tray, RegistersWithTheHostAsTheProgramsMenuOnlyItemAndItsMenuItemsCallBack) {
  REQUIRE_DESKTOP();
  Watcher watcher;
  ASSERT_TRUE(watcher.start());
  std::vector<std::string> picked;
  GdkPixbuf* icon = test_icon();
  ASSERT_TRUE(create_tray({"tray", "Tovika", kTrayMenu, /*default_icon=*/false, /*menu_on_left_click=*/true}, icon,
                          [&](const std::string& id) { picked.push_back(id); })
                  .ok());
  ASSERT_TRUE(pump_until([&] { return !watcher.items.empty(); })) << "the item never registered";
  // Registered by a well-known name of its own, as the protocol asks.
  const std::string service = registered_name(watcher);
  EXPECT_EQ(service.rfind("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-", 0), 0u) << service;

  auto props = read_item(watcher, service);
  ASSERT_NE(props, nullptr);
  EXPECT_EQ(props->str("Id"), "com.orvane.app.tray");
  EXPECT_EQ(props->str("Title"), "Tovika");
  EXPECT_EQ(props->str("Status"), "Active");
  EXPECT_EQ(props->str("Category"), "ApplicationStatus");
  // Hosts that honour it open the menu on a left click themselves.
  EXPECT_TRUE(props->flag("ItemIsMenu"));
  // The tooltip: (icon name, pixmaps, title, description).
  GVariant* tooltip = g_variant_lookup_value(props->all, "ToolTip", G_VARIANT_TYPE("(sa(iiay)ss)"));
  ASSERT_NE(tooltip, nullptr);
  const gchar* tip_title = nullptr;
  g_variant_get_child(tooltip, 2, "&s", &tip_title);
  EXPECT_STREQ(tip_title, "Tovika");
  g_variant_unref(tooltip);
  // The picture: a PNG of the given icon in the folder the host is told to look in, and the same
  // pixels as ARGB in network byte order.
  const std::string icon_file = props->str("IconThemePath") + "/" + props->str("IconName") + ".png";
  GdkPixbuf* shown = gdk_pixbuf_new_from_file(icon_file.c_str(), nullptr);
  ASSERT_NE(shown, nullptr) << icon_file;
  EXPECT_EQ(gdk_pixbuf_get_width(shown), 32);
  g_object_unref(shown);
  GVariant* pixmaps = g_variant_lookup_value(props->all, "IconPixmap", G_VARIANT_TYPE("a(iiay)"));
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint32 w = 0, h = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &w, &h, &bytes);
  gsize n = 0;
  const auto* argb = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &n, 1));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  ASSERT_EQ(n, 32u * 32u * 4u);
  EXPECT_EQ((std::vector<int>{argb[0], argb[1], argb[2], argb[3]}), (std::vector<int>{0xff, 0xff, 0x80, 0x00}));
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);
  const std::string menu_path = props->str("Menu");
  ASSERT_FALSE(menu_path.empty());

  guint revision = 0;
  const auto entries = read_menu(watcher, service, menu_path, &revision);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].second, "显示设置");
  EXPECT_EQ(entries[1].second, "显示 · 隐藏宠物");
  EXPECT_EQ(entries[2].second, "退出Tovika");

  for (std::size_t i : {2u, 0u, 1u}) {
    ASSERT_TRUE(click(watcher, service, menu_path, entries[i].first)) << i;
    ASSERT_TRUE(pump_until([&] { return picked.size() == (i == 2 ? 1u : i == 0 ? 2u : 3u); })) << i;
  }
  EXPECT_EQ(picked, (std::vector<std::string>{"quit", "show-preference", "toggle-main"}));
  EXPECT_TRUE(records().empty());  // a present host is not worth a record

  // Created anew under the same id: the same item (hosts keep its place) with the new menu; a
  // click on an entry of the old menu reaches nothing.
  std::vector<std::string> picked_again;
  ASSERT_TRUE(create_tray({"tray",
                           "Tovika 2",
                           {{"only", "唯一"}},
                           /*default_icon=*/false,
                           /*menu_on_left_click=*/true},
                          icon, [&](const std::string& id) { picked_again.push_back(id); })
                  .ok());
  auto props2 = read_item(watcher, service);
  ASSERT_NE(props2, nullptr);
  EXPECT_EQ(props2->str("Title"), "Tovika 2");
  guint revision2 = 0;
  const auto entries2 = read_menu(watcher, service, props2->str("Menu"), &revision2);
  ASSERT_EQ(entries2.size(), 1u);
  EXPECT_GT(revision2, revision);
  EXPECT_FALSE(click(watcher, service, menu_path, entries[0].first)) << "a stale entry answered";
  ASSERT_TRUE(click(watcher, service, menu_path, entries2[0].first));
  ASSERT_TRUE(pump_until([&] { return picked_again.size() == 1; }));
  EXPECT_EQ(picked_again[0], "only");
  EXPECT_EQ(picked.size(), 3u);
  g_object_unref(icon);
}

TEST(Tray, AHostStartedLaterOrRestartedGetsTheItem) {
  REQUIRE_DESKTOP();
  ASSERT_TRUE(create_tray({"late", "Tovika", kTrayMenu, false, true}, nullptr, [](const std::string&) {}).ok());
  testing::pump_for(100ms);
  std::string first;
  {
    Watcher watcher;
    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(pump_until([&] { return !watcher.items.empty(); })) << "no registration with a later host";
    first = registered_name(watcher);
    auto props = read_item(watcher, first);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->str("Id"), "com.orvane.app.late");
  }  // the panel ends
  Watcher again;
  ASSERT_TRUE(again.start());
  ASSERT_TRUE(pump_until([&] { return !again.items.empty(); })) << "no registration with the restarted host";
  EXPECT_EQ(registered_name(again), first);
}

// The menu the item pops up itself: hosts that ignore ItemIsMenu call Activate on a left click.
GtkMenu* shown_popup_menu() {
  GtkMenu* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    if (child && GTK_IS_MENU(child) && gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_MENU(child);
  }
  g_list_free(toplevels);
  return found;
}

TEST(Tray, ALeftClickOpensTheMenuOnHostsThatActivateTheItem) {
  REQUIRE_DESKTOP();
  Watcher watcher;
  ASSERT_TRUE(watcher.start());
  std::vector<std::string> picked;
  ASSERT_TRUE(create_tray({"click", "Tovika", kTrayMenu, false, /*menu_on_left_click=*/true}, nullptr,
                          [&](const std::string& id) { picked.push_back(id); })
                  .ok());
  ASSERT_TRUE(pump_until([&] { return !watcher.items.empty(); }));
  const std::string service = registered_name(watcher);
  ASSERT_EQ(shown_popup_menu(), nullptr);
  GVariant* r = watcher.call(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                             g_variant_new("(ii)", 100, 100));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  ASSERT_TRUE(pump_until([] { return shown_popup_menu() != nullptr; })) << "Activate opened no menu";
  GtkMenu* menu = shown_popup_menu();
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  ASSERT_EQ(g_list_length(items), 3u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items->data)), "显示设置");
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), GTK_WIDGET(items->data), TRUE);
  g_list_free(items);
  EXPECT_EQ(picked, std::vector<std::string>{"show-preference"});
  ASSERT_TRUE(pump_until([] { return shown_popup_menu() == nullptr; }));
  // A user's next click comes later than this: a menu opened in the very moment the last one
  // closed loses its grab at once (GDK reports it broken).
  pump_for(100ms);

  // The same on a right click where the host leaves the menu to the item.
  r = watcher.call(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu",
                   g_variant_new("(ii)", 0, 0));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  ASSERT_TRUE(pump_until([] { return shown_popup_menu() != nullptr; })) << "ContextMenu opened no menu";
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown_popup_menu()));
  ASSERT_TRUE(pump_until([] { return shown_popup_menu() == nullptr; }));

  // Without menuOnLeftClick a left click does nothing, and the item does not claim to be a menu.
  ASSERT_TRUE(create_tray({"click", "Tovika", kTrayMenu, false, /*menu_on_left_click=*/false}, nullptr,
                          [&](const std::string& id) { picked.push_back(id); })
                  .ok());
  auto props = read_item(watcher, service);
  ASSERT_NE(props, nullptr);
  EXPECT_FALSE(props->flag("ItemIsMenu"));
  r = watcher.call(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                   g_variant_new("(ii)", 100, 100));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  pump_for(200ms);
  EXPECT_EQ(shown_popup_menu(), nullptr);
}

// New texts in place (a new language): the tooltip and the named items' texts change on the
// StatusNotifierItem, its dbusmenu (same ids, same revision, hosts told), the menu the item pops up
// itself and the XEmbed icon; the items still do what they did. Unknown ids change nothing.
TEST(Tray, NewTextsReplaceTheTooltipAndTheItemTextsInPlace) {
  REQUIRE_DESKTOP();
  Watcher watcher;
  ASSERT_TRUE(watcher.start());
  std::vector<std::string> picked;
  ASSERT_TRUE(create_tray({"texts", "Tovika", kTrayMenu, false, true}, nullptr, [&](const std::string& id) {
                picked.push_back(id);
              }).ok());
  ASSERT_TRUE(pump_until([&] { return !watcher.items.empty(); }));
  const std::string service = registered_name(watcher);
  auto props = read_item(watcher, service);
  ASSERT_NE(props, nullptr);
  const std::string menu_path = props->str("Menu");
  guint revision = 0;
  const auto before = read_menu(watcher, service, menu_path, &revision);
  ASSERT_EQ(before.size(), 3u);

  std::vector<std::string> signals;
  const guint subscription = g_dbus_connection_signal_subscribe(
      watcher.connection, nullptr, nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member, GVariant*, gpointer out) {
        static_cast<std::vector<std::string>*>(out)->push_back(member);
      },
      &signals, nullptr);
  ASSERT_TRUE(
      update_tray({"texts", "Tovika (English)", {{"show-preference", "Settings"}, {"quit", "Quit Tovika"}}}).ok());
  auto seen = [&](const char* member) { return std::find(signals.begin(), signals.end(), member) != signals.end(); };
  ASSERT_TRUE(pump_until([&] { return seen("NewTitle") && seen("NewToolTip") && seen("ItemsPropertiesUpdated"); }))
      << ::testing::PrintToString(signals);
  EXPECT_FALSE(seen("LayoutUpdated"));
  g_dbus_connection_signal_unsubscribe(watcher.connection, subscription);

  auto after_props = read_item(watcher, service);
  ASSERT_NE(after_props, nullptr);
  EXPECT_EQ(after_props->str("Title"), "Tovika (English)");
  GVariant* tooltip = g_variant_lookup_value(after_props->all, "ToolTip", G_VARIANT_TYPE("(sa(iiay)ss)"));
  ASSERT_NE(tooltip, nullptr);
  const gchar* tip_title = nullptr;
  g_variant_get_child(tooltip, 2, "&s", &tip_title);
  EXPECT_STREQ(tip_title, "Tovika (English)");
  g_variant_unref(tooltip);
  guint revision_after = 0;
  const auto after = read_menu(watcher, service, menu_path, &revision_after);
  EXPECT_EQ(revision_after, revision);
  EXPECT_EQ(after, (std::vector<std::pair<int, std::string>>{{before[0].first, "Settings"},
                                                             {before[1].first, "显示 · 隐藏宠物"},
                                                             {before[2].first, "Quit Tovika"}}));
  ASSERT_TRUE(click(watcher, service, menu_path, before[2].first));
  ASSERT_TRUE(pump_until([&] { return picked.size() == 1; }));
  EXPECT_EQ(picked[0], "quit");
  EXPECT_EQ(xembed_tooltip("texts"), std::optional<std::string>("Tovika (English)"));

  // The menu the item pops up itself.
  GVariant* r = watcher.call(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu",
                             g_variant_new("(ii)", 0, 0));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  ASSERT_TRUE(pump_until([] { return shown_popup_menu() != nullptr; }));
  GList* items = gtk_container_get_children(GTK_CONTAINER(shown_popup_menu()));
  std::vector<std::string> labels;
  for (GList* l = items; l; l = l->next) labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)));
  g_list_free(items);
  EXPECT_EQ(labels, (std::vector<std::string>{"Settings", "显示 · 隐藏宠物", "Quit Tovika"}));
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown_popup_menu()));
  ASSERT_TRUE(pump_until([] { return shown_popup_menu() == nullptr; }));

  auto unknown_tray = update_tray({"nope", "x", {}});
  ASSERT_FALSE(unknown_tray.ok());
  EXPECT_EQ(unknown_tray.error(), "no tray icon nope");
  auto unknown_item = update_tray({"texts", "x", {{"quit", "Q"}, {"ghost", "G"}}});
  ASSERT_FALSE(unknown_item.ok());
  EXPECT_EQ(unknown_item.error(), "no menu item ghost in tray icon texts");
  auto unchanged = read_item(watcher, service);
  ASSERT_NE(unchanged, nullptr);
  EXPECT_EQ(unchanged->str("Title"), "Tovika (English)");
  EXPECT_EQ(read_menu(watcher, service, menu_path), after);
}

// A click reported by a host is the user's action for the window it shows: the window manager is
// told its time when the host gave an X server time, the server's present time otherwise.
TEST(Tray, AHostsClickTimeBecomesTheUserActionTime) {
  REQUIRE_DESKTOP();
  Watcher watcher;
  ASSERT_TRUE(watcher.start());
  int clicks = 0;
  ASSERT_TRUE(
      create_tray({"time", "Tovika", kTrayMenu, false, true}, nullptr, [&](const std::string&) { ++clicks; }).ok());
  ASSERT_TRUE(pump_until([&] { return !watcher.items.empty(); }));
  const std::string service = registered_name(watcher);
  const auto entries = read_menu(watcher, service, "/MenuBar");
  ASSERT_EQ(entries.size(), 3u);

  GtkWidget* probe = gtk_invisible_new();
  gtk_widget_add_events(probe, GDK_PROPERTY_CHANGE_MASK);
  gtk_widget_realize(probe);
  const guint32 before = gdk_x11_get_server_time(gtk_widget_get_window(probe));
  // A timestamp of the server's clock, a moment ago: taken as it is.
  ASSERT_TRUE(click(watcher, service, "/MenuBar", entries[0].first, before - 5));
  ASSERT_TRUE(pump_until([&] { return clicks == 1; }));
  EXPECT_EQ(user_actions().recent(g_get_monotonic_time()), std::optional<ServerTime>(before - 5));
  // Seconds since 1970 (as Qt's menus send): the present time instead.
  const auto epoch_seconds = static_cast<guint32>(g_get_real_time() / G_USEC_PER_SEC);
  ASSERT_TRUE(click(watcher, service, "/MenuBar", entries[0].first, epoch_seconds));
  ASSERT_TRUE(pump_until([&] { return clicks == 2; }));
  const guint32 after = gdk_x11_get_server_time(gtk_widget_get_window(probe));
  const auto noted = user_actions().recent(g_get_monotonic_time());
  ASSERT_TRUE(noted.has_value());
  EXPECT_TRUE(!server_time_later(before, *noted) && !server_time_later(*noted, after))
      << *noted << " not within " << before << ".." << after;
  gtk_widget_destroy(probe);
}

// The record is said once per process: these two need a process of their own (as ctest runs them).
#define REQUIRE_FRESH_PROCESS() \
  if (!records().empty()) GTEST_SKIP() << "the process already told of a missing tray host"

TEST(Tray, WithoutAHostTheProgramRunsOnAndSaysSoOnce) {
  REQUIRE_DESKTOP();
  REQUIRE_FRESH_PROCESS();
  EXPECT_TRUE(create_tray({"tray", "Tovika", kTrayMenu, /*default_icon=*/false, /*menu_on_left_click=*/true}, nullptr,
                          [](const std::string&) {})
                  .ok());
  EXPECT_TRUE(create_tray({"tray", "Tovika", kTrayMenu, /*default_icon=*/false, /*menu_on_left_click=*/true}, nullptr,
                          [](const std::string&) {})
                  .ok());
  pump_for(200ms);
  // Other components may log too on a busy machine; the tray says it once.
  EXPECT_EQ(records_mentioning("no tray host"), 1) << ::testing::PrintToString(records());
  // The icon is registered as soon as a host starts, and the record says so.
  EXPECT_EQ(records_mentioning("the tray icon will appear when one starts"), 1) << ::testing::PrintToString(records());
}

TEST(Tray, WithoutASessionBusTheProgramRunsOnAndSaysSoOnce) {
  REQUIRE_DESKTOP();
  REQUIRE_FRESH_PROCESS();
  testing::TempDir runtime;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  EXPECT_TRUE(create_tray({"tray", "Tovika", kTrayMenu, /*default_icon=*/false, /*menu_on_left_click=*/true}, nullptr,
                          [](const std::string&) {})
                  .ok());
  pump_for(200ms);
  EXPECT_EQ(records_mentioning("no session bus"), 1) << ::testing::PrintToString(records());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", testing::desktop().bus_address.c_str(), 1);
}

TEST(Tray, AnIdIsRequired) {
  REQUIRE_DESKTOP();
  EXPECT_FALSE(create_tray({"", "Tovika", kTrayMenu, /*default_icon=*/false, /*menu_on_left_click=*/true}, nullptr,
                           [](const std::string&) {})
                   .ok());
}

}  // namespace
}  // namespace tovika::shell
