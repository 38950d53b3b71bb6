// The user's presence on Linux: the idle time from the X server's MIT-SCREEN-SAVER extension, and
// the session's lock state from the desktop's screen saver on the session bus
// (org.freedesktop.ScreenSaver, org.gnome.ScreenSaver: GetActive and ActiveChanged) and from
// logind on the system bus (the session's Lock and Unlock signals and its LockedHint).
//
// Everything belongs to the thread that makes the query. The bus subscriptions are made with a
// main context of that thread's own as the thread default, so their signals wait in that context
// until sample() dispatches them: no thread and no loop of their own.
#include <gio/gio.h>
#include <unistd.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/presence.h"

namespace tovika::platform {

namespace {

constexpr int kCallTimeoutMs = 1000;

struct ScreenSaverService {
  const char* name;
  const char* path;
  const char* interface;
};

constexpr ScreenSaverService kScreenSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
};

// Whether a name has an owner now or can be started on demand.
bool name_available(GDBusConnection* bus, const char* name) {
  GError* error = nullptr;
  GVariant* owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  g_clear_error(&error);
  if (owned) {
    gboolean has = FALSE;
    g_variant_get(owned, "(b)", &has);
    g_variant_unref(owned);
    if (has) return true;
  }
  GVariant* names = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames", nullptr,
      G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  g_clear_error(&error);
  if (!names) return false;
  bool found = false;
  GVariantIter* it = nullptr;
  const gchar* n = nullptr;
  g_variant_get(names, "(as)", &it);
  while (g_variant_iter_next(it, "&s", &n))
    if (g_strcmp0(n, name) == 0) found = true;
  g_variant_iter_free(it);
  g_variant_unref(names);
  return found;
}

class LinuxPresenceQuery final : public PresenceQuery {
 public:
  LinuxPresenceQuery() {
    connect_x();
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    watch_screen_savers();
    watch_logind();
    g_main_context_pop_thread_default(context_);
  }

  ~LinuxPresenceQuery() override {
    for (auto& s : subscriptions_) g_dbus_connection_signal_unsubscribe(s.bus, s.id);
    // Unsubscribing may leave a dispatch queued that still refers to this object.
    while (g_main_context_iteration(context_, FALSE)) {}
    for (auto& s : subscriptions_) g_object_unref(s.bus);
    if (session_) g_object_unref(session_);
    if (system_) g_object_unref(system_);
    g_main_context_unref(context_);
    if (conn_) xcb_disconnect(conn_);
  }

  PresenceSample sample() override {
    while (g_main_context_iteration(context_, FALSE)) {}
    PresenceSample s;
    s.idle = idle_time();
    bool locked = logind_locked_;
    for (bool active : saver_active_) locked = locked || active;
    s.locked = locked;
    return s;
  }

  bool has_idle_counter() const override { return has_idle_counter_; }
  bool has_lock_signal() const override { return has_lock_signal_; }

 private:
  struct Subscription {
    GDBusConnection* bus;
    guint id;
  };

  void connect_x() {
    int screen_num = 0;
    conn_ = xcb_connect(nullptr, &screen_num);
    if (!conn_ || xcb_connection_has_error(conn_)) {
      if (conn_) xcb_disconnect(conn_);
      conn_ = nullptr;
      return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
    for (int i = 0; i < screen_num && it.rem; ++i) xcb_screen_next(&it);
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_screensaver_id);
    if (!it.rem || !ext || !ext->present) {
      xcb_disconnect(conn_);
      conn_ = nullptr;
      return;
    }
    root_ = it.data->root;
    has_idle_counter_ = true;
  }

  std::optional<std::chrono::milliseconds> idle_time() {
    if (!conn_ || xcb_connection_has_error(conn_)) return std::nullopt;
    xcb_generic_error_t* err = nullptr;
    std::unique_ptr<xcb_screensaver_query_info_reply_t, decltype(&std::free)> reply(
        xcb_screensaver_query_info_reply(conn_, xcb_screensaver_query_info(conn_, root_), &err), &std::free);
    std::free(err);
    if (!reply) return std::nullopt;
    return std::chrono::milliseconds(reply->ms_since_user_input);
  }

  void subscribe(GDBusConnection* bus, const char* sender, const char* interface, const char* member, const char* path,
                 GDBusSignalCallback callback) {
    const guint id = g_dbus_connection_signal_subscribe(bus, sender, interface, member, path, nullptr,
                                                        G_DBUS_SIGNAL_FLAGS_NONE, callback, this, nullptr);
    subscriptions_.push_back({G_DBUS_CONNECTION(g_object_ref(bus)), id});
  }

  void watch_screen_savers() {
    GError* error = nullptr;
    session_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    if (!session_) return;
    for (std::size_t i = 0; i < std::size(kScreenSavers); ++i) {
      const ScreenSaverService& s = kScreenSavers[i];
      // Subscribed whether or not the service runs now: a screen saver started later is heard.
      subscribe(session_, nullptr, s.interface, "ActiveChanged", nullptr, &LinuxPresenceQuery::on_active_changed);
      if (!name_available(session_, s.name)) continue;
      has_lock_signal_ = true;
      GVariant* active = g_dbus_connection_call_sync(session_, s.name, s.path, s.interface, "GetActive", nullptr,
                                                     G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                     kCallTimeoutMs, nullptr, &error);
      g_clear_error(&error);
      if (active) {
        gboolean on = FALSE;
        g_variant_get(active, "(b)", &on);
        saver_active_[i] = on;
        g_variant_unref(active);
      }
    }
  }

  void watch_logind() {
    GError* error = nullptr;
    system_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    g_clear_error(&error);
    if (!system_) return;
    GVariant* reply = g_dbus_connection_call_sync(
        system_, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        "GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    g_clear_error(&error);
    if (!reply) {
      const char* id = std::getenv("XDG_SESSION_ID");
      if (!id || !*id) return;
      reply = g_dbus_connection_call_sync(system_, "org.freedesktop.login1", "/org/freedesktop/login1",
                                          "org.freedesktop.login1.Manager", "GetSession", g_variant_new("(s)", id),
                                          G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
                                          nullptr, &error);
      g_clear_error(&error);
      if (!reply) return;
    }
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    session_path_ = path;
    g_variant_unref(reply);
    has_lock_signal_ = true;

    subscribe(system_, "org.freedesktop.login1", "org.freedesktop.login1.Session", "Lock", session_path_.c_str(),
              &LinuxPresenceQuery::on_logind_lock);
    subscribe(system_, "org.freedesktop.login1", "org.freedesktop.login1.Session", "Unlock", session_path_.c_str(),
              &LinuxPresenceQuery::on_logind_lock);
    subscribe(system_, "org.freedesktop.login1", "org.freedesktop.DBus.Properties", "PropertiesChanged",
              session_path_.c_str(), &LinuxPresenceQuery::on_logind_properties);

    GVariant* hint = g_dbus_connection_call_sync(
        system_, "org.freedesktop.login1", session_path_.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.login1.Session", "LockedHint"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    g_clear_error(&error);
    if (hint) {
      GVariant* value = nullptr;
      g_variant_get(hint, "(v)", &value);
      if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) logind_locked_ = g_variant_get_boolean(value);
      if (value) g_variant_unref(value);
      g_variant_unref(hint);
    }
  }

  static void on_active_changed(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar*,
                                GVariant* parameters, gpointer self) {
    auto* q = static_cast<LinuxPresenceQuery*>(self);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean on = FALSE;
    g_variant_get(parameters, "(b)", &on);
    for (std::size_t i = 0; i < std::size(kScreenSavers); ++i) {
      if (g_strcmp0(interface, kScreenSavers[i].interface) == 0) {
        q->saver_active_[i] = on;
        q->has_lock_signal_ = true;
      }
    }
  }

  static void on_logind_lock(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member, GVariant*,
                             gpointer self) {
    static_cast<LinuxPresenceQuery*>(self)->logind_locked_ = g_strcmp0(member, "Lock") == 0;
  }

  static void on_logind_properties(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    GVariant* changed = g_variant_get_child_value(parameters, 1);
    gboolean hint = FALSE;
    if (g_variant_lookup(changed, "LockedHint", "b", &hint))
      static_cast<LinuxPresenceQuery*>(self)->logind_locked_ = hint;
    g_variant_unref(changed);
  }

  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  bool has_idle_counter_ = false;
  bool has_lock_signal_ = false;

  GMainContext* context_ = nullptr;
  GDBusConnection* session_ = nullptr;
  GDBusConnection* system_ = nullptr;
  std::string session_path_;
  std::vector<Subscription> subscriptions_;
  bool saver_active_[std::size(kScreenSavers)] = {};
  bool logind_locked_ = false;
};

}  // namespace

std::unique_ptr<PresenceQuery> make_presence_query() { return std::make_unique<LinuxPresenceQuery>(); }

}  // namespace tovika::platform
