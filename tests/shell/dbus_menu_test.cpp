// The tray menu as com.canonical.dbusmenu: the layout and properties hosts read, the clicks they
// report, a replaced menu, and each method as a host calls it over the bus.
#include "shell/gtk/dbus_menu.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <vector>

namespace tovika::shell {
namespace {

const std::vector<MenuEntry> kEntries = {{"show-preference", "显示设置"}, {"ctx_quit", "退出_Tovika"}};

struct Node {
  int id = 0;
  std::vector<std::string> keys;
  std::string label;
  std::vector<Node> children;
};

Node read_node(GVariant* v) {
  Node n;
  GVariant* props = nullptr;
  GVariant* children = nullptr;
  g_variant_get(v, "(i@a{sv}@av)", &n.id, &props, &children);
  GVariantIter it;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_iter_init(&it, props);
  while (g_variant_iter_next(&it, "{&sv}", &key, &value)) {
    n.keys.emplace_back(key);
    if (std::string(key) == "label") n.label = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
  }
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    n.children.push_back(read_node(child));
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(props);
  g_variant_unref(children);
  return n;
}

// GetLayout's answer: the revision and the tree.
std::pair<guint32, Node> layout(const DbusMenu& menu, int parent, int depth, std::vector<std::string> props = {}) {
  GError* error = nullptr;
  GVariant* v = menu.layout(parent, depth, props, &error);
  EXPECT_NE(v, nullptr) << (error ? error->message : "");
  if (!v) {
    g_clear_error(&error);
    return {};
  }
  g_variant_ref_sink(v);
  guint32 revision = 0;
  GVariant* root = nullptr;
  g_variant_get(v, "(u@(ia{sv}av))", &revision, &root);
  Node n = read_node(root);
  g_variant_unref(root);
  g_variant_unref(v);
  return {revision, n};
}

TEST(DbusMenu, LayoutDepthsAndPropertyFilters) {
  DbusMenu menu;
  menu.set_entries(kEntries, nullptr);

  auto [revision, all] = layout(menu, 0, -1);
  EXPECT_EQ(revision, 1u);
  EXPECT_EQ(all.id, 0);
  EXPECT_EQ(all.keys, std::vector<std::string>{"children-display"});
  ASSERT_EQ(all.children.size(), 2u);
  EXPECT_EQ(all.children[0].id, menu.id_at(0));
  EXPECT_EQ(all.children[0].label, "显示设置");
  // Hosts read "_" as the mark of an access key: a text's own underscore is sent doubled.
  EXPECT_EQ(all.children[1].label, "退出__Tovika");
  EXPECT_EQ(all.children[1].keys, (std::vector<std::string>{"label", "enabled", "visible"}));

  EXPECT_TRUE(layout(menu, 0, 0).second.children.empty()) << "depth 0 asks for no children";
  EXPECT_EQ(layout(menu, 0, 1).second.children.size(), 2u);

  auto [_, one] = layout(menu, menu.id_at(1), -1, {"label"});
  EXPECT_EQ(one.id, menu.id_at(1));
  EXPECT_EQ(one.keys, std::vector<std::string>{"label"});
  EXPECT_TRUE(one.children.empty());

  GError* error = nullptr;
  EXPECT_EQ(menu.layout(menu.id_at(2), -1, {}, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS));
  g_error_free(error);
}

TEST(DbusMenu, GroupPropertiesSkipUnknownIds) {
  DbusMenu menu;
  menu.set_entries(kEntries, nullptr);
  GVariant* v = g_variant_ref_sink(menu.group_properties({menu.id_at(1), 999, 0}, {"label"}));
  GVariant* list = g_variant_get_child_value(v, 0);
  ASSERT_EQ(g_variant_n_children(list), 2u);
  gint32 id = 0;
  GVariant* props = nullptr;
  g_variant_get_child(list, 0, "(i@a{sv})", &id, &props);
  EXPECT_EQ(id, menu.id_at(1));
  const gchar* label = nullptr;
  EXPECT_TRUE(g_variant_lookup(props, "label", "&s", &label));
  EXPECT_STREQ(label, "退出__Tovika");
  g_variant_unref(props);
  g_variant_unref(list);
  g_variant_unref(v);
}

TEST(DbusMenu, ClicksReachTheEntryWithTheHostsTimeAndAReplacedMenuForgetsItsIds) {
  DbusMenu menu;
  std::vector<std::pair<std::string, guint32>> clicks;
  menu.set_entries(kEntries, [&](const std::string& id, std::uint32_t t) { clicks.emplace_back(id, t); });
  const int old_quit = menu.id_at(1);
  EXPECT_TRUE(menu.event(old_quit, "clicked", 4242, nullptr));
  EXPECT_TRUE(menu.event(old_quit, "hovered", 1, nullptr));  // not a click
  EXPECT_TRUE(menu.event(0, "opened", 1, nullptr));
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0], (std::pair<std::string, guint32>{"ctx_quit", 4242}));

  // The entry's callback may replace the menu it belongs to.
  menu.set_entries(kEntries, [&](const std::string& id, std::uint32_t t) {
    clicks.emplace_back(id, t);
    menu.set_entries({{"only", "唯一"}}, nullptr);
  });
  EXPECT_EQ(menu.revision(), 2u);
  GError* error = nullptr;
  EXPECT_FALSE(menu.event(old_quit, "clicked", 1, &error)) << "an id of the replaced menu";
  g_clear_error(&error);
  EXPECT_NE(menu.id_at(0), old_quit - 1);
  EXPECT_TRUE(menu.event(menu.id_at(0), "clicked", 7, nullptr));
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[1].first, "show-preference");
  EXPECT_EQ(layout(menu, 0, -1).second.children.at(0).label, "唯一");
  EXPECT_EQ(menu.revision(), 3u);
}

// New texts in place: the entries keep their ids (a host's menu stays valid) and the layout its
// revision; an id the menu does not have changes nothing.
TEST(DbusMenu, NewTextsKeepTheEntriesAndTheirIds) {
  DbusMenu menu;
  std::vector<std::string> clicks;
  menu.set_entries(kEntries, [&](const std::string& id, std::uint32_t) { clicks.push_back(id); });
  const int show = menu.id_at(0), quit = menu.id_at(1);
  const auto before = layout(menu, 0, -1).first;

  EXPECT_TRUE(menu.set_texts({{"ctx_quit", "Quit_Tovika"}}));
  auto [revision, all] = layout(menu, 0, -1);
  EXPECT_EQ(revision, before);
  ASSERT_EQ(all.children.size(), 2u);
  EXPECT_EQ(all.children[0].id, show);
  EXPECT_EQ(all.children[0].label, "显示设置");
  EXPECT_EQ(all.children[1].id, quit);
  EXPECT_EQ(all.children[1].label, "Quit__Tovika");

  EXPECT_FALSE(menu.set_texts({{"show-preference", "Settings"}, {"nope", "Nope"}}));
  EXPECT_EQ(layout(menu, 0, -1).second.children[0].label, "显示设置") << "a refused update changed a text";
  EXPECT_TRUE(menu.event(quit, "clicked", 1, nullptr));
  EXPECT_EQ(clicks, std::vector<std::string>{"ctx_quit"});
}

// Two ends of a private D-Bus connection within this process (no bus daemon): the menu is served on
// one end and a host calls it from the other, so each method goes the way a host's call goes.
struct PeerConnection {
  GDBusConnection* server = nullptr;
  GDBusConnection* client = nullptr;

  PeerConnection() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
    gchar* guid = g_dbus_generate_guid();
    auto stream = [](int fd) {
      GSocket* socket = g_socket_new_from_fd(fd, nullptr);
      GSocketConnection* c = g_socket_connection_factory_create_connection(socket);
      g_object_unref(socket);
      return G_IO_STREAM(c);
    };
    GIOStream* server_stream = stream(fds[0]);
    GIOStream* client_stream = stream(fds[1]);
    struct End {
      GDBusConnection* connection = nullptr;
      bool done = false;
    } server_end, client_end;
    auto done = [](GObject*, GAsyncResult* result, gpointer out) {
      auto* end = static_cast<End*>(out);
      end->connection = g_dbus_connection_new_finish(result, nullptr);
      end->done = true;
    };
    g_dbus_connection_new(server_stream, guid, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_SERVER, nullptr, nullptr, done,
                          &server_end);
    g_dbus_connection_new(client_stream, nullptr, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, nullptr, done,
                          &client_end);
    while (!(server_end.done && client_end.done)) g_main_context_iteration(nullptr, TRUE);
    server = server_end.connection;
    client = client_end.connection;
    g_object_unref(server_stream);
    g_object_unref(client_stream);
    g_free(guid);
  }
  ~PeerConnection() {
    if (client) g_object_unref(client);
    if (server) g_object_unref(server);
  }

  // The reply as text, or the D-Bus error's name.
  std::string call(const char* method, GVariant* params) {
    struct Answer {
      bool done = false;
      std::string text;
    } answer;
    g_dbus_connection_call(
        client, nullptr, "/MenuBar", "com.canonical.dbusmenu", method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer out) {
          auto* a = static_cast<Answer*>(out);
          GError* error = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (reply) {
            gchar* text = g_variant_print(reply, FALSE);
            a->text = text;
            g_free(text);
            g_variant_unref(reply);
          } else {
            gchar* name = g_dbus_error_get_remote_error(error);
            a->text = name ? name : error->message;
            g_free(name);
            g_error_free(error);
          }
          a->done = true;
        },
        &answer);
    while (!answer.done) g_main_context_iteration(nullptr, TRUE);
    return answer.text;
  }
};

TEST(DbusMenu, EveryMethodAnswersAHostOverTheBus) {
  PeerConnection peers;
  ASSERT_TRUE(peers.server && peers.client);
  DbusMenu menu;
  std::vector<std::pair<std::string, guint32>> clicks;
  menu.set_entries(kEntries, [&](const std::string& id, std::uint32_t t) { clicks.emplace_back(id, t); });
  GError* error = nullptr;
  ASSERT_TRUE(menu.export_on(peers.server, "/MenuBar", &error)) << (error ? error->message : "");
  const int show = menu.id_at(0), quit = menu.id_at(1), unknown = 999;
  const std::string invalid = "org.freedesktop.DBus.Error.InvalidArgs";
  struct Case {
    const char* method;
    GVariant* params;
    std::string reply;
  } cases[] = {
      {"GetLayout", g_variant_new_parsed("(0, 1, ['label'])"),
       "(1, (0, {}, [<(1, {'label': <'显示设置'>}, @av [])>, <(2, {'label': <'退出__Tovika'>}, @av [])>]))"},
      {"GetLayout", g_variant_new("(ii@as)", unknown, -1, g_variant_new_strv(nullptr, 0)), invalid},
      {"GetGroupProperties", g_variant_new_parsed("([%i, 999], ['visible'])", quit), "([(2, {'visible': <true>})],)"},
      {"GetProperty", g_variant_new("(is)", show, "label"), "(<'显示设置'>,)"},
      {"GetProperty", g_variant_new("(is)", show, "icon-name"), invalid},
      {"GetProperty", g_variant_new("(is)", unknown, "label"), invalid},
      {"Event", g_variant_new("(isvu)", quit, "clicked", g_variant_new_int32(0), 4242u), "()"},
      {"Event", g_variant_new("(isvu)", unknown, "clicked", g_variant_new_int32(0), 1u), invalid},
      {"EventGroup", g_variant_new_parsed("([(%i, 'clicked', <0>, uint32 7), (999, 'clicked', <0>, 8)],)", show),
       "([999],)"},
      {"AboutToShow", g_variant_new("(i)", 0), "(false,)"},
      {"AboutToShow", g_variant_new("(i)", unknown), invalid},
      {"AboutToShowGroup", g_variant_new_parsed("([0, %i, 999],)", quit), "([], [999])"},
  };
  for (auto& c : cases) EXPECT_EQ(peers.call(c.method, c.params), c.reply) << c.method;
  // The clicks arrive in order, each with its host's time; the unknown ids reach no entry.
  EXPECT_EQ(clicks, (std::vector<std::pair<std::string, guint32>>{{"ctx_quit", 4242}, {"show-preference", 7}}));

  // New texts reach the host as ItemsPropertiesUpdated, with the labels of the entries' own ids.
  std::vector<std::string> signals;
  const guint subscription = g_dbus_connection_signal_subscribe(
      peers.client, nullptr, "com.canonical.dbusmenu", "ItemsPropertiesUpdated", "/MenuBar", nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params, gpointer out) {
        gchar* text = g_variant_print(params, FALSE);
        static_cast<std::vector<std::string>*>(out)->push_back(text);
        g_free(text);
      },
      &signals, nullptr);
  ASSERT_TRUE(menu.set_texts({{"show-preference", "Settings"}, {"ctx_quit", "Quit"}}));
  while (signals.empty()) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(signals, std::vector<std::string>{"([(1, {'label': <'Settings'>}), (2, {'label': <'Quit'>})], [])"});
  EXPECT_EQ(peers.call("GetProperty", g_variant_new("(is)", quit, "label")), "(<'Quit'>,)");
  g_dbus_connection_signal_unsubscribe(peers.client, subscription);
}

}  // namespace
}  // namespace tovika::shell
