// The shell operations ("shell:window.show", …): what each does with its window, the shell's
// facilities or the shell itself. The permission set decides which the pages may call.
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "core/args.h"
#include "core/config.h"
#include "platform/autostart.h"
#include "shell/base64.h"
#include "shell/page_args.h"
#include "shell/shell.h"

namespace tovika::shell {

namespace {

Json status_reply(const Status& s) { return s ? ok_reply(nullptr) : error_reply(s.error()); }

// The members `shell:tray.new` and `shell:tray.update` share: the icon's id, its tooltip and its
// menu. A failure is the error text for the reply.
Result<TrayRequest> read_tray_texts(const Json& a, std::string_view c) {
  TrayRequest req;
  auto id = read_string(a, "id", c);
  if (!id) return Error{id.error()};
  req.id = id.value();
  auto tooltip = read_optional_string(a, "tooltip", c);
  if (!tooltip) return Error{tooltip.error()};
  req.tooltip = tooltip.value().value_or("");
  auto menu = read_menu(a, "menu", c, false);
  if (!menu) return Error{menu.error()};
  req.menu = std::move(menu).value();
  return req;
}

}  // namespace

const std::map<std::string, Shell::Operation, std::less<>>& Shell::operations() {
  using Op = Operation;
  auto window_op = [](std::function<Json(Window&, const Json&, std::string_view)> fn) -> Op {
    return [fn = std::move(fn)](Shell&, Window* w, const Json& a, std::string_view c) {
      if (!w) return error_reply(std::string(kNotAWindowError));
      return fn(*w, a, c);
    };
  };
  auto no_value = [](auto fn) {
    return [fn](Window& w, const Json&, std::string_view) {
      fn(w);
      return ok_reply(nullptr);
    };
  };
  static const std::map<std::string, Op, std::less<>> ops{
      {"shell:window.is_visible",
       window_op([](Window& w, const Json&, std::string_view) { return ok_reply(w.is_visible()); })},
      {"shell:window.show", window_op(no_value([](Window& w) { w.show(); }))},
      {"shell:window.hide", window_op(no_value([](Window& w) { w.hide(); }))},
      {"shell:window.set_focus", window_op(no_value([](Window& w) { w.focus(); }))},
      {"shell:window.unminimize", window_op(no_value([](Window& w) { w.unminimize(); }))},
      {"shell:window.close",
       [](Shell& s, Window* w, const Json&, std::string_view) {
         if (!w) return error_reply(std::string(kNotAWindowError));
         s.close_requested(*w);
         return ok_reply(nullptr);
       }},
      {"shell:window.start_dragging",
       window_op([](Window& w, const Json&, std::string_view) { return status_reply(w.start_dragging()); })},
      {"shell:window.set_size", window_op([](Window& w, const Json& a, std::string_view c) {
         auto width = read_number(a, "width", c);
         if (!width) return error_reply(width.error());
         auto height = read_number(a, "height", c);
         if (!height) return error_reply(height.error());
         for (auto [key, v] : {std::pair{"width", width.value()}, std::pair{"height", height.value()}})
           if (v < 1 || v > kMaxLogicalSize)
             return error_reply(invalid_args(key, c, "expected a size between 1 and 16384"));
         w.set_size(static_cast<int>(std::lround(width.value())), static_cast<int>(std::lround(height.value())));
         return ok_reply(nullptr);
       })},
      {"shell:window.set_always_on_top", window_op([](Window& w, const Json& a, std::string_view c) {
         auto on = read_bool(a, "alwaysOnTop", c);
         if (!on) return error_reply(on.error());
         w.set_keep_above(on.value());
         return ok_reply(nullptr);
       })},
      {"shell:window.set_ignore_cursor_events", window_op([](Window& w, const Json& a, std::string_view c) {
         auto on = read_bool(a, "ignore", c);
         if (!on) return error_reply(on.error());
         w.set_ignore_cursor_events(on.value());
         return ok_reply(nullptr);
       })},
      {"shell:window.set_hit_rects", window_op([](Window& w, const Json& a, std::string_view c) {
         // The window's logical inner size, never past the largest window set_size makes.
         const auto [pw, ph] = w.inner_size();
         const double scale = w.scale_factor() > 0 ? w.scale_factor() : 1.0;
         const std::pair<double, double> limit{std::clamp(std::ceil(pw / scale), 0.0, kMaxLogicalSize),
                                               std::clamp(std::ceil(ph / scale), 0.0, kMaxLogicalSize)};
         auto rects = read_hit_rects(a, "rects", c, limit);
         if (!rects) return error_reply(rects.error());
         w.set_hit_rects(rects.value());
         return ok_reply(nullptr);
       })},
      {"shell:window.scale_factor",
       window_op([](Window& w, const Json&, std::string_view) { return ok_reply(w.scale_factor()); })},
      {"shell:window.inner_size", window_op([](Window& w, const Json&, std::string_view) {
         auto [width, height] = w.inner_size();
         return ok_reply(Json{{"width", width}, {"height", height}});
       })},
      {"shell:app.name",
       [](Shell&, Window*, const Json&, std::string_view) { return ok_reply(std::string(config::kProductName)); }},
      {"shell:app.version",
       [](Shell&, Window*, const Json&, std::string_view) { return ok_reply(std::string(config::kVersion)); }},
      {"shell:app.identifier",
       [](Shell&, Window*, const Json&, std::string_view) { return ok_reply(std::string(config::kIdentifier)); }},
      {"shell:app.default_window_icon",
       [](Shell& s, Window*, const Json&, std::string_view) {
         auto icon = s.facilities_.default_window_icon();
         if (!icon) return ok_reply(nullptr);
         return ok_reply(
             Json{{"width", icon->width}, {"height", icon->height}, {"rgba_base64", base64_encode(icon->rgba)}});
       }},
      {"shell:menu.popup", window_op([](Window& w, const Json& a, std::string_view c) {
         auto items = read_menu(a, "items", c, true);
         if (!items) return error_reply(items.error());
         Window* owner = &w;
         return status_reply(w.popup_menu(
             items.value(), [owner](const std::string& id) { owner->run_script(menu_action_script(id)); }));
       })},
      {"shell:tray.new",
       [](Shell& s, Window* w, const Json& a, std::string_view c) {
         if (!w) return error_reply(std::string(kNotAWindowError));
         auto texts = read_tray_texts(a, c);
         if (!texts) return error_reply(texts.error());
         TrayRequest req = std::move(texts).value();
         auto icon = read_optional_string(a, "icon", c);
         if (!icon) return error_reply(icon.error());
         if (icon.value() && *icon.value() != "default")
           return error_reply(invalid_args("icon", c, "expected \"default\" or nothing"));
         req.default_icon = icon.value().has_value();
         if (a.contains("menuOnLeftClick") && !a["menuOnLeftClick"].is_null()) {
           auto left = read_bool(a, "menuOnLeftClick", c);
           if (!left) return error_reply(left.error());
           req.menu_on_left_click = left.value();
         }
         // Menu actions run in the page that created the tray icon.
         return status_reply(
             s.facilities_.create_tray(req, [w](const std::string& item) { w->run_script(menu_action_script(item)); }));
       }},
      {"shell:tray.update",
       [](Shell& s, Window*, const Json& a, std::string_view c) {
         auto texts = read_tray_texts(a, c);
         if (!texts) return error_reply(texts.error());
         return status_reply(s.facilities_.update_tray(texts.value()));
       }},
      {"shell:autostart.enable",
       [](Shell& s, Window*, const Json&, std::string_view) { return status_reply(s.autostart().enable()); }},
      {"shell:autostart.disable",
       [](Shell& s, Window*, const Json&, std::string_view) { return status_reply(s.autostart().disable()); }},
      {"shell:autostart.is_enabled",
       [](Shell& s, Window*, const Json&, std::string_view) {
         auto r = s.autostart().is_enabled();
         return r ? ok_reply(r.value()) : error_reply(r.error());
       }},
      {"shell:opener.open_url",
       [](Shell& s, Window*, const Json& a, std::string_view c) {
         auto url = read_string(a, "url", c);
         if (!url) return error_reply(url.error());
         return status_reply(s.facilities_.open_url(url.value()));
       }},
      {"shell:process.exit",
       [](Shell& s, Window*, const Json& a, std::string_view c) {
         auto code = read_integer(a, "code", c, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
         if (!code) return error_reply(code.error());
         s.exit(static_cast<int>(code.value()));
         return ok_reply(nullptr);
       }},
      {"shell:event.emit",
       [](Shell& s, Window*, const Json& a, std::string_view c) {
         auto event = read_string(a, "event", c);
         if (!event) return error_reply(event.error());
         auto target = read_optional_string(a, "target", c);
         if (!target) return error_reply(target.error());
         Json payload = a.contains("payload") ? a["payload"] : Json(nullptr);
         s.emit(event.value(), payload, target.value());
         return ok_reply(nullptr);
       }},
  };
  return ops;
}

// The operations whose answer comes later, from the user: the reply is kept and called once.
const std::map<std::string, Shell::DeferredOperation, std::less<>>& Shell::deferred_operations() {
  static const std::map<std::string, DeferredOperation, std::less<>> ops{
      {"shell:dialog.save",
       [](Shell&, Window* w, const Json& a, std::string_view c, Reply reply) {
         if (!w) return reply(error_reply(std::string(kNotAWindowError)));
         auto request = read_save_dialog(a, c);
         if (!request) return reply(error_reply(request.error()));
         w->choose_save_path(request.value(), [reply = std::move(reply)](Result<std::optional<std::string>> path) {
           if (!path) return reply(error_reply(path.error()));
           reply(ok_reply(path.value() ? Json(*path.value()) : Json(nullptr)));
         });
       }},
  };
  return ops;
}

std::vector<std::string> Shell::operation_names() {
  std::vector<std::string> out;
  for (const auto& [name, op] : operations()) out.push_back(name);
  for (const auto& [name, op] : deferred_operations()) out.push_back(name);
  return out;
}

void Shell::run_shell_operation(std::string_view cmd, Window* caller, const Json& args, Reply& reply) {
  const auto& deferred = deferred_operations();
  if (auto d = deferred.find(cmd); d != deferred.end()) {
    try {
      d->second(*this, caller, args, cmd, reply);
    } catch (const std::exception& e) {
      reply(error_reply(std::string(cmd) + " failed: " + e.what()));
    }
    return;
  }
  const auto& ops = operations();
  auto it = ops.find(cmd);
  if (it == ops.end()) {
    reply(error_reply(unknown_command_error(cmd)));
    return;
  }
  Json answer;
  try {
    answer = it->second(*this, caller, args, cmd);
  } catch (const std::exception& e) {
    answer = error_reply(std::string(cmd) + " failed: " + e.what());
  }
  reply(std::move(answer));
}

}  // namespace tovika::shell
