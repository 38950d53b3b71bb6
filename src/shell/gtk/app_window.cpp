#include "shell/gtk/app_window.h"

#include <gdk/gdkx.h>
// Xlib defines Status as a macro; this file means the shell's Status.
#undef Status

#include <string_view>

#include "platform/open_url.h"
#include "shell/gtk/display_session.h"
#include "shell/gtk/popup_menu.h"
#include "shell/gtk/user_time.h"
#include "shell/shell.h"

namespace tovika::shell {

namespace {

constexpr const char* kHandlerName = "tovika";
// How long a window waits for its page before it is shown anyway.
constexpr guint kShowWaitMs = 3000;

bool has_scheme(const char* uri, std::string_view scheme) {
  if (!uri) return false;
  std::string_view u(uri);
  return u.size() > scheme.size() && u.substr(0, scheme.size()) == scheme && u[scheme.size()] == ':';
}

// Context menu entries that edit text stay; everything that navigates, downloads or inspects goes.
bool keep_menu_action(WebKitContextMenuAction a) {
  switch (a) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return true;
    default:
      return false;
  }
}

}  // namespace

GtkAppWindow::GtkAppWindow(WindowConfig config, const WebEnvironment& env, WebKitWebView* related, Shell& shell,
                           Facilities& facilities)
    : config_(std::move(config)), shell_(shell), facilities_(facilities) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, config_.title.c_str());
  if (!config_.decorated) prefer_client_side_frame(win);
  gtk_window_set_decorated(win, config_.decorated);
  // A fixed-size window stays resizable for GTK and gets equal minimum and maximum size hints:
  // a non-resizable GtkWindow takes its web view's natural size, which is the page's content
  // size, so a page that fills its window could never make it smaller (set_size).
  gtk_window_set_resizable(win, TRUE);
  gtk_window_set_skip_taskbar_hint(win, config_.skip_taskbar);
  gtk_window_set_skip_pager_hint(win, config_.skip_pager);
  if (config_.keep_above) set_keep_above(true);
  if (config_.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window_);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, rgba);
    gtk_widget_set_app_paintable(window_, TRUE);
  }
  if (config_.min_width > 0 || config_.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = config_.min_width;
    geometry.min_height = config_.min_height;
    gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }

  // Each view has its own content manager, so a message tells which window sent it; related
  // views still share one web process.
  content_ = webkit_user_content_manager_new();
  std::string label_js = "window.__TOVIKA__ = { label: " + Json(config_.label).dump() + " };";
  WebKitUserScript* script = webkit_user_script_new(label_js.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  g_signal_connect(content_, "script-message-with-reply-received::tovika", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandlerName, nullptr);

  if (related) {
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", env.settings,
                                         "user-content-manager", content_, nullptr));
  } else {
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", env.context, "settings", env.settings,
                                         "user-content-manager", content_, nullptr));
  }
  if (config_.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  gtk_window_set_default_size(win, config_.width, config_.height);
  if (!config_.resizable) fix_size(config_.width, config_.height);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  if (config_.transparent) {
    // In composited rendering the view draws a transparent page correctly itself.
    if (!env.composited) {
      painter_ = std::make_unique<SnapshotPainter>(window_, view_);
      painter_->set_on_picture(
          [this](cairo_surface_t* picture, const std::vector<HitRect>& changed) { on_picture(picture, changed); });
    }
    composited_handler_ = g_signal_connect(gtk_widget_get_screen(window_), "composited-changed",
                                           G_CALLBACK(on_composited_changed), this);
  }

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);

  gtk_widget_show(GTK_WIDGET(view_));
  if (config_.visible) gtk_widget_show(window_);
}

GtkAppWindow::~GtkAppWindow() {
  if (drag_watch_) g_source_remove(drag_watch_);
  if (shape_settle_) g_source_remove(shape_settle_);
  if (show_deadline_) g_source_remove(show_deadline_);
  if (drag_settle_) g_source_remove(drag_settle_);
  if (last_press_) gdk_event_free(last_press_);
  if (last_primary_press_) gdk_event_free(last_primary_press_);
  painter_.reset();
  if (composited_handler_) g_signal_handler_disconnect(gtk_widget_get_screen(window_), composited_handler_);
  if (window_) gtk_widget_destroy(window_);
  if (content_) g_object_unref(content_);
}

void GtkAppWindow::load() {
  if (page_ != Page::Ready) page_ = Page::Loading;  // a reload keeps what is on screen until it is done
  webkit_web_view_load_uri(view_, page_url(kPageOrigin, config_).c_str());
}

void GtkAppWindow::load_once() {
  if (page_ == Page::Unloaded) load();
}

void GtkAppWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkAppWindow*>(self)->page_ready_now();
}

gboolean GtkAppWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
  // Nothing better will come: show what there is rather than keep the window away.
  static_cast<GtkAppWindow*>(self)->page_ready_now();
  return FALSE;
}

void GtkAppWindow::page_ready_now() {
  page_ = Page::Ready;
  if (show_pending_) show_now();
}

gboolean GtkAppWindow::show_anyway(gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  w->show_deadline_ = 0;
  if (w->show_pending_) w->show_now();
  return G_SOURCE_REMOVE;
}

void GtkAppWindow::cancel_pending_show() {
  show_pending_ = false;
  if (show_deadline_) {
    g_source_remove(show_deadline_);
    show_deadline_ = 0;
  }
}

void GtkAppWindow::show_now() {
  cancel_pending_show();
  restore_hidden_place();
  // Mapped with the time of the user's action that asked for it, where there was one: window
  // managers that prevent focus stealing put such a window in front.
  if (const auto action = user_actions().recent(g_get_monotonic_time()); action && !gtk_widget_get_visible(window_)) {
    gtk_widget_realize(window_);
    if (GdkWindow* gw = gtk_widget_get_window(window_); gw && GDK_IS_X11_WINDOW(gw))
      gdk_x11_window_set_user_time(gw, *action);
  }
  gtk_widget_show(window_);
  if (focus_pending_) {
    focus_pending_ = false;
    focus();
  }
}

gboolean GtkAppWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  w->shell_.close_requested(*w);
  return TRUE;  // the window and its page stay alive
}

gboolean GtkAppWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  // A press (a double click too) is a user action for a window the page shows because of it.
  user_actions().note(event->time, g_get_monotonic_time());
  if (event->type == GDK_BUTTON_PRESS) {
    if (w->last_press_) gdk_event_free(w->last_press_);
    w->last_press_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    if (event->button == GDK_BUTTON_PRIMARY) {
      if (w->last_primary_press_) gdk_event_free(w->last_primary_press_);
      w->last_primary_press_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    }
  }
  return FALSE;  // the page still gets the press
}

gboolean GtkAppWindow::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  webkit_script_message_reply_ref(reply);
  JSCContext* ctx = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  auto answer = [reply, ctx](Json result) {
    std::string text = result.dump(-1, ' ', false, Json::error_handler_t::replace);
    JSCValue* v = jsc_value_new_from_json(ctx, text.c_str());
    if (v) {
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
    } else {
      webkit_script_message_reply_return_error_message(reply, "unserialisable reply");
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(ctx);
  };
  char* json = jsc_value_is_object(value) ? jsc_value_to_json(value, 0) : nullptr;
  if (!json) {
    answer(error_reply(std::string(kMalformedMessage)));
    return TRUE;
  }
  std::string text(json);
  g_free(json);
  w->shell_.handle_message_text(w, text, std::move(answer));
  return TRUE;
}

gboolean GtkAppWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && has_scheme(uri, kPageScheme)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Nothing else loads here. A primary click on a web, mail or phone link that asks for a new
  // window, or is made with Ctrl or Shift held, goes to the system's handler instead.
  guint mods = webkit_navigation_action_get_modifiers(action);
  bool wants_elsewhere = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                         (mods & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
  if (uri && webkit_navigation_action_is_user_gesture(action) &&
      webkit_navigation_action_get_mouse_button(action) == GDK_BUTTON_PRIMARY && wants_elsewhere &&
      (mods & (GDK_MOD1_MASK | GDK_META_MASK | GDK_SUPER_MASK)) == 0 && platform::url_scheme_allowed(uri)) {
    (void)w->facilities_.open_url(uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

bool keep_text_editing_entries(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> drop;
  bool any = false;
  bool after_entry = false;                    // a kept entry came before
  WebKitContextMenuItem* separator = nullptr;  // kept only when a kept entry follows it
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_is_separator(item)) {
      if (!after_entry || separator)
        drop.push_back(item);  // at the top, or a second one in a row
      else
        separator = item;
    } else if (!keep_menu_action(webkit_context_menu_item_get_stock_action(item))) {
      drop.push_back(item);
    } else {
      any = true;
      after_entry = true;
      separator = nullptr;
    }
  }
  if (separator) drop.push_back(separator);  // at the bottom
  for (auto* item : drop) webkit_context_menu_remove(menu, item);
  return any;
}

gboolean GtkAppWindow::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                       gpointer) {
  return keep_text_editing_entries(menu) ? FALSE : TRUE;  // no menu at all when nothing is left
}

void GtkAppWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  // A crashed page comes back instead of leaving an empty window.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) w->load();
}

bool GtkAppWindow::is_visible() const { return show_pending_ || gtk_widget_get_visible(window_); }

void GtkAppWindow::restore_hidden_place() {
  if (gtk_widget_get_visible(window_) || !hidden_at_) return;
  gtk_window_move(GTK_WINDOW(window_), hidden_at_->first, hidden_at_->second);
}

void GtkAppWindow::show() {
  if (page_ == Page::Ready || gtk_widget_get_visible(window_)) {
    show_now();
    return;
  }
  // A window shown before its page has loaded would show an empty page: load it now, ahead of
  // anything else, and show the window when it is there.
  load_once();
  show_pending_ = true;
  if (!show_deadline_) show_deadline_ = g_timeout_add(kShowWaitMs, show_anyway, this);
}

void GtkAppWindow::hide() {
  cancel_pending_show();
  focus_pending_ = false;
  if (gtk_widget_get_visible(window_)) hidden_at_ = position();
  gtk_widget_hide(window_);
}

void GtkAppWindow::unminimize() { gtk_window_deiconify(GTK_WINDOW(window_)); }

void GtkAppWindow::focus() {
  if (show_pending_) {  // presenting the window would map it before its page is there
    focus_pending_ = true;
    return;
  }
  // The time of the user's action that led here, else the present time.
  guint32 time = user_actions().recent(g_get_monotonic_time()).value_or(GDK_CURRENT_TIME);
  if (GdkWindow* gw = gtk_widget_get_window(window_); time == GDK_CURRENT_TIME && gw && GDK_IS_X11_WINDOW(gw))
    time = gdk_x11_get_server_time(gw);
  gtk_window_present_with_time(GTK_WINDOW(window_), time);
}

Status GtkAppWindow::start_dragging() {
  GdkWindow* gw = gtk_widget_get_window(window_);
  if (!last_primary_press_ || !gw) return Error{"no primary button press to start a drag from"};
  // A drag started after the button went up would leave the window stuck to the pointer.
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gw));
  GdkModifierType mask{};
  if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
    gdk_window_get_device_position(gw, pointer, nullptr, nullptr, &mask);
  if (!(mask & GDK_BUTTON1_MASK)) return Error{"the primary button is not held"};
  auto* press = reinterpret_cast<GdkEventButton*>(last_primary_press_);
  gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(press->button), static_cast<gint>(press->x_root),
                             static_cast<gint>(press->y_root), press->time);
  // The window manager takes the pointer for the drag and the page never sees the release; hand
  // it one when the button goes up, so the page's own press-move-release logic completes.
  drag_started_us_ = g_get_monotonic_time();
  if (!drag_watch_) drag_watch_ = g_timeout_add(16, watch_drag_end, this);
  return ok_status();
}

gboolean GtkAppWindow::watch_drag_end(gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  GdkWindow* view_window = gtk_widget_get_window(GTK_WIDGET(w->view_));
  GdkSeat* seat = view_window ? gdk_display_get_default_seat(gdk_window_get_display(view_window)) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) {
    w->drag_watch_ = 0;
    return G_SOURCE_REMOVE;
  }
  GdkModifierType mask{};
  double x = 0, y = 0;
  gdk_window_get_device_position_double(view_window, pointer, &x, &y, &mask);
  const bool timed_out = g_get_monotonic_time() - w->drag_started_us_ > 60 * G_USEC_PER_SEC;
  if ((mask & GDK_BUTTON1_MASK) && !timed_out) return G_SOURCE_CONTINUE;
  w->drag_watch_ = 0;
  GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
  release->button.window = GDK_WINDOW(g_object_ref(view_window));
  release->button.send_event = TRUE;
  release->button.time = GDK_CURRENT_TIME;
  release->button.x = x;
  release->button.y = y;
  int ox = 0, oy = 0;
  gdk_window_get_origin(view_window, &ox, &oy);
  release->button.x_root = ox + x;
  release->button.y_root = oy + y;
  release->button.button = GDK_BUTTON_PRIMARY;
  release->button.state = static_cast<GdkModifierType>(mask | GDK_BUTTON1_MASK);
  gdk_event_set_device(release, pointer);
  gtk_widget_event(GTK_WIDGET(w->view_), release);
  gdk_event_free(release);
  // The window manager places the window as the drag ends; read its place a little later.
  if (w->on_drag_end_ && !w->drag_settle_) w->drag_settle_ = g_timeout_add(150, drag_settled, w);
  return G_SOURCE_REMOVE;
}

gboolean GtkAppWindow::drag_settled(gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  w->drag_settle_ = 0;
  if (w->on_drag_end_) w->on_drag_end_();
  return G_SOURCE_REMOVE;
}

void GtkAppWindow::fix_size(int width, int height) {
  GdkGeometry geometry{};
  geometry.min_width = geometry.max_width = width;
  geometry.min_height = geometry.max_height = height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void GtkAppWindow::set_size(int width, int height) {
  if (!config_.resizable) fix_size(width, height);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
}

void GtkAppWindow::set_keep_above(bool on) {
  keep_above_ = on;
  gtk_window_set_keep_above(GTK_WINDOW(window_), on);
}

void GtkAppWindow::assert_topmost() {
  if (!keep_above_) set_keep_above(true);
  if (GdkWindow* gw = gtk_widget_get_window(window_); gw && gtk_widget_get_visible(window_)) gdk_window_raise(gw);
}

void GtkAppWindow::set_ignore_cursor_events(bool ignore) {
  ignore_cursor_ = ignore;
  apply_input_shape();
}

void GtkAppWindow::set_hit_rects(const std::vector<HitRect>& rects) {
  // A window painted from snapshots follows their pixels; an opaque one takes the pointer
  // everywhere.
  if (painter_ || !config_.transparent) return;
  if (shaped_ == !rects.empty() && rects == hit_shape_) return;
  hit_shape_ = rects;
  shaped_ = !rects.empty();  // none: the whole window, as before the first rectangles
  apply_input_shape();
}

void GtkAppWindow::on_picture(cairo_surface_t* picture, const std::vector<HitRect>& changed) {
  // The painter's picture is an ARGB32 image; only its changed boxes are scanned again.
  if (cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32)
    return;
  cairo_surface_flush(picture);
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(picture, &sx, &sy);
  const int scale = sx >= 1 ? static_cast<int>(sx + 0.5) : 1;
  AlphaPicture alpha{cairo_image_surface_get_data(picture), cairo_image_surface_get_width(picture),
                     cairo_image_surface_get_height(picture), cairo_image_surface_get_stride(picture)};
  for (const HitRect& box : changed) hit_cells_.scan(alpha, scale, box);
  const int logical_w = (alpha.width + scale - 1) / scale, logical_h = (alpha.height + scale - 1) / scale;
  take_shape(shape_keeper_.update(hit_cells_.rects(), logical_w, logical_h, g_get_monotonic_time() / 1000));
}

// Applies the keeper's new shape, if any, and arms its next look for when no picture comes.
void GtkAppWindow::take_shape(std::optional<std::vector<HitRect>> shape) {
  if (shape) {
    hit_shape_ = std::move(*shape);
    shaped_ = true;
    apply_input_shape();
  }
  const auto at = shape_keeper_.next_tick_ms();
  if (shape_settle_ && at && *at == shape_settle_at_) return;  // armed for that moment already
  if (shape_settle_) g_source_remove(shape_settle_);
  shape_settle_ = 0;
  if (at) {
    const std::int64_t wait = std::max<std::int64_t>(*at - g_get_monotonic_time() / 1000, 0) + 1;
    shape_settle_ = g_timeout_add(static_cast<guint>(wait), on_shape_settle, this);
    shape_settle_at_ = *at;
  }
}

gboolean GtkAppWindow::on_shape_settle(gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  w->shape_settle_ = 0;
  w->take_shape(w->shape_keeper_.tick(g_get_monotonic_time() / 1000));
  return G_SOURCE_REMOVE;
}

void GtkAppWindow::on_composited_changed(GdkScreen*, gpointer self) {
  static_cast<GtkAppWindow*>(self)->apply_input_shape();
}

void GtkAppWindow::apply_input_shape() {
  if (ignore_cursor_) {
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(window_, empty);
    cairo_region_destroy(empty);
    return;
  }
  // Until the first picture (or the page's first rectangles), and where transparent parts cannot
  // be seen through, the whole window takes the pointer.
  if (!shaped_ || !gdk_screen_is_composited(gtk_widget_get_screen(window_))) {
    gtk_widget_input_shape_combine_region(window_, nullptr);
    return;
  }
  std::vector<cairo_rectangle_int_t> rects;
  rects.reserve(hit_shape_.size());
  for (const HitRect& r : hit_shape_) rects.push_back({r.x, r.y, r.width, r.height});
  cairo_region_t* region = cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
  gtk_widget_input_shape_combine_region(window_, region);
  cairo_region_destroy(region);
}

void GtkAppWindow::set_skip_taskbar(bool skip) { gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), skip); }

double GtkAppWindow::scale_factor() const { return gtk_widget_get_scale_factor(window_); }

std::pair<int, int> GtkAppWindow::inner_size() const {
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
  int scale = gtk_widget_get_scale_factor(window_);
  return {w * scale, h * scale};
}

std::optional<std::pair<int, int>> GtkAppWindow::position() const {
  // A Wayland client is never told where its window is (GTK answers 0, 0): no place to keep.
  if (native_wayland(gtk_widget_get_display(window_))) return std::nullopt;
  if (!gtk_widget_get_visible(window_) && hidden_at_) return hidden_at_;
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  return std::pair{x, y};
}

void GtkAppWindow::move_to(int x, int y) {
  if (!gtk_widget_get_visible(window_)) hidden_at_ = std::pair{x, y};
  gtk_window_move(GTK_WINDOW(window_), x, y);
}

Status GtkAppWindow::popup_menu(const std::vector<MenuEntry>& items, MenuCallback on_activate) {
  return shell::popup_menu(window_, last_press_, items, std::move(on_activate));
}

void GtkAppWindow::run_script(const std::string& js) {
  webkit_web_view_evaluate_javascript(view_, js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

}  // namespace tovika::shell
