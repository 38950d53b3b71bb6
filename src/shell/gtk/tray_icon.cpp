// The tray icon as a StatusNotifierItem of our own, with its menu.
#include "shell/gtk/tray_icon.h"

#include <gdk/gdkx.h>
// Xlib defines Status as a macro; this file means the shell's Status.
#undef Status
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "core/config.h"
#include "shell/gtk/popup_menu.h"
#include "shell/gtk/status_notifier.h"
#include "shell/gtk/user_time.h"
#include "shell/gtk/xembed_tray.h"

namespace tovika::shell {

namespace {

struct Tray {
  std::unique_ptr<StatusNotifierItem> item;
  std::vector<MenuEntry> entries;
  std::shared_ptr<MenuCallback> callback;
  GtkWidget* menu = nullptr;           // the same entries, popped up by the item itself
  std::unique_ptr<XembedTray> xembed;  // the same icon in XEmbed trays, while no watcher is there
  Tray() = default;
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;
  ~Tray();
};

std::map<std::string, Tray>& trays() {
  static std::map<std::string, Tray> all;
  return all;
}

void drop_menu(Tray& tray) {
  if (!tray.menu) return;
  gtk_widget_destroy(tray.menu);
  g_object_unref(tray.menu);
  tray.menu = nullptr;
}

Tray::~Tray() { drop_menu(*this); }

// Without an address GLib would try to start a session bus of its own through X11: only an
// existing bus counts. Answers its address.
std::optional<std::string> session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return std::string(address);
  const std::string socket = std::string(g_get_user_runtime_dir()) + "/bus";
  struct stat st {};
  if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

bool& told_of_missing_host() {
  static bool told = false;  // one record for the life of the process
  return told;
}

void tell_once(const char* message) {
  if (told_of_missing_host()) return;
  told_of_missing_host() = true;
  g_log("tovika", G_LOG_LEVEL_WARNING, "%s", message);
}

// The picture as a PNG in the user's runtime folder, named after its content so that a host that
// caches icons by name never shows an older picture. Answers the folder and the icon name.
bool write_icon(GdkPixbuf* icon, std::string& folder, std::string& name) {
  gchar* png = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(icon, &png, &size, "png", nullptr, nullptr)) return false;
  gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(png), size);
  folder = std::string(g_get_user_runtime_dir()) + "/tovika-tray";
  name = "tovika-tray-" + std::string(digest, 16);
  g_free(digest);
  bool ok = g_mkdir_with_parents(folder.c_str(), 0700) == 0;
  const std::string file = folder + "/" + name + ".png";
  if (ok && !g_file_test(file.c_str(), G_FILE_TEST_EXISTS))
    ok = g_file_set_contents(file.c_str(), png, static_cast<gssize>(size), nullptr);
  g_free(png);
  return ok;
}

// The present time of the X server, when the display is an X11 one (0 otherwise). It is read by
// changing a property of a window of ours that is never shown and waiting for the server's notice.
ServerTime server_now() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return 0;
  static GdkWindow* clock_window = nullptr;
  if (!clock_window) {
    GdkWindowAttr attributes{};
    attributes.wclass = GDK_INPUT_ONLY;
    attributes.window_type = GDK_WINDOW_TEMP;
    attributes.width = attributes.height = 1;
    attributes.x = attributes.y = -100;
    attributes.event_mask = GDK_PROPERTY_CHANGE_MASK;
    clock_window = gdk_window_new(nullptr, &attributes, GDK_WA_X | GDK_WA_Y);
  }
  return clock_window ? gdk_x11_get_server_time(clock_window) : 0;
}

struct PendingPopup {
  std::string tray_id;
  int tries = 0;
};

// Pops the tray's menu up at the pointer. The host may still hold the pointer for a moment after
// the click (a grab until the button goes up): the menu then cannot take it, and a few more tries
// follow.
gboolean popup_tray_menu(gpointer data) {
  auto* pending = static_cast<PendingPopup*>(data);
  auto it = trays().find(pending->tray_id);
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (it == trays().end() || !it->second.menu || !pointer) return G_SOURCE_REMOVE;
  GtkMenu* menu = GTK_MENU(it->second.menu);
  if (gtk_widget_get_visible(GTK_WIDGET(menu))) return G_SOURCE_REMOVE;
  GdkScreen* screen = nullptr;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, &screen, &x, &y);
  GdkWindow* root = gdk_screen_get_root_window(screen ? screen : gdk_screen_get_default());
  // A press at the pointer on the root window tells GTK the device and the time to grab with.
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.window = GDK_WINDOW(g_object_ref(root));
  press->button.send_event = TRUE;
  press->button.time = user_actions().recent(g_get_monotonic_time()).value_or(GDK_CURRENT_TIME);
  press->button.button = GDK_BUTTON_PRIMARY;
  press->button.x = press->button.x_root = x;
  press->button.y = press->button.y_root = y;
  gdk_event_set_device(press, pointer);
  const GdkRectangle at{x, y, 1, 1};
  gtk_menu_popup_at_rect(menu, root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, press);
  gdk_event_free(press);
  if (gtk_widget_get_visible(GTK_WIDGET(menu)) || ++pending->tries >= 10) return G_SOURCE_REMOVE;
  return G_SOURCE_CONTINUE;
}

void request_tray_menu(const std::string& tray_id) {
  user_actions().note(server_now(), g_get_monotonic_time());
  auto* pending = new PendingPopup{tray_id, 0};
  if (popup_tray_menu(pending) == G_SOURCE_REMOVE) {
    delete pending;
    return;
  }
  g_timeout_add_full(G_PRIORITY_DEFAULT, 50, popup_tray_menu, pending,
                     [](gpointer p) { delete static_cast<PendingPopup*>(p); });
}

// The XEmbed icon of the tray `tray_id`, made once, with the request's picture, tooltip and click.
void offer_xembed_icon(const std::string& tray_id, const std::string& bus_address, const TrayRequest& request,
                       GdkPixbuf* icon) {
  // XEmbed trays exist only on X11 displays.
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  Tray& tray = trays()[tray_id];
  if (!tray.xembed) {
    auto xembed = XembedTray::create(bus_address, [tray_id]() -> GtkMenu* {
      auto it = trays().find(tray_id);
      return it != trays().end() && it->second.menu ? GTK_MENU(it->second.menu) : nullptr;
    });
    if (!xembed) {
      g_log("tovika", G_LOG_LEVEL_WARNING, "%s", xembed.error().c_str());
      return;
    }
    tray.xembed = std::move(xembed).value();
  }
  tray.xembed->update(icon, request.tooltip, request.menu_on_left_click);
}

void set_tray_menu(Tray& tray, const std::vector<MenuEntry>& entries, const std::shared_ptr<MenuCallback>& callback) {
  drop_menu(tray);
  tray.entries = entries;
  tray.callback = callback;
  tray.menu = build_menu(entries, [callback](const std::string& id) {
    const auto keep = callback;
    if (*keep) (*keep)(id);
  });
  g_object_ref_sink(tray.menu);
}

}  // namespace

Status create_tray(const TrayRequest& request, GdkPixbuf* icon, MenuCallback on_activate) {
  if (request.id.empty()) return Error{"a tray icon needs an id"};

  const std::optional<std::string> bus = session_bus_address();
  if (!bus) {
    // No StatusNotifier host can show the icon without a bus; an XEmbed system tray still can.
    tell_once("no session bus: no StatusNotifier host can show the tray icon, only an XEmbed system tray");
    trays()[request.id].item.reset();
    set_tray_menu(trays()[request.id], request.menu, std::make_shared<MenuCallback>(std::move(on_activate)));
    offer_xembed_icon(request.id, "", request, icon);
    return ok_status();
  }

  StatusNotifierProperties props;
  // Hosts tell items apart (and remember their place and visibility) by the item's id: the
  // program's identifier, then the page's name for the icon.
  props.id = std::string(config::kIdentifier) + "." + request.id;
  // Hosts show the title where there is no tooltip, the tooltip's title otherwise: both are the
  // page's tooltip.
  props.title = request.tooltip;
  props.item_is_menu = request.menu_on_left_click;
  props.menu = request.menu;
  // The picture both as a file named in a folder (hosts that look icons up by name) and as pixels.
  if (icon && !write_icon(icon, props.icon_theme_path, props.icon_name)) {
    props.icon_theme_path.clear();
    props.icon_name.clear();
  }
  props.pixmap = icon;

  auto callback = std::make_shared<MenuCallback>(std::move(on_activate));
  StatusNotifierItem::Handlers handlers;
  handlers.on_menu_item = [callback](const std::string& id, std::uint32_t timestamp) {
    user_actions().note(plausible_event_time(timestamp, server_now()), g_get_monotonic_time());
    const auto keep = callback;  // the callback may replace this tray
    if (*keep) (*keep)(id);
  };
  handlers.on_menu_request = [id = request.id](int, int) { request_tray_menu(id); };
  handlers.on_first_look = [](bool present) {
    if (!present)
      tell_once(
          "no tray host yet (no StatusNotifierWatcher on the session bus): the tray icon will appear "
          "when one starts, and meanwhile in an XEmbed system tray if there is one");
  };

  Tray& tray = trays()[request.id];
  set_tray_menu(tray, request.menu, callback);
  if (tray.item) {
    tray.item->update(props, std::move(handlers));
    offer_xembed_icon(request.id, *bus, request, icon);
    return ok_status();
  }
  auto item = StatusNotifierItem::create(*bus, props, std::move(handlers));
  if (!item) {
    drop_menu(tray);
    trays().erase(request.id);
    return Error{item.error()};
  }
  tray.item = std::move(item).value();
  offer_xembed_icon(request.id, *bus, request, icon);
  return ok_status();
}

Status update_tray(const TrayRequest& request) {
  const auto it = trays().find(request.id);
  if (it == trays().end()) return Error{"no tray icon " + request.id};
  Tray& tray = it->second;
  std::vector<MenuEntry> entries = tray.entries;
  for (const auto& t : request.menu) {
    const auto e = std::find_if(entries.begin(), entries.end(), [&](const MenuEntry& m) { return m.id == t.id; });
    if (e == entries.end()) return Error{"no menu item " + t.id + " in tray icon " + request.id};
    e->text = t.text;
  }
  // Checked above: the item's menu holds the same entries.
  if (tray.item) tray.item->update_texts(request.tooltip, request.menu);
  if (tray.xembed) tray.xembed->set_tooltip(request.tooltip);
  const auto callback = tray.callback;
  set_tray_menu(tray, entries, callback);
  return ok_status();
}

std::optional<std::string> xembed_tooltip(const std::string& tray_id) {
  const auto it = trays().find(tray_id);
  if (it == trays().end() || !it->second.xembed) return std::nullopt;
  return it->second.xembed->tooltip();
}

}  // namespace tovika::shell
