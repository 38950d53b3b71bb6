#include "shell/shell.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <map>

#include "core/config.h"
#include "features/window_rules.h"
#include "shell/plugins/window/window_plugin.h"
#include "platform/autostart.h"
#include "core/args.h"

namespace tovika::shell {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kShellPrefix = "shell:";

std::string to_js(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

Json status_reply(const Status& s) { return s ? ok_reply(nullptr) : error_reply(s.error()); }

Result<std::vector<MenuEntry>> read_menu(const Json& args, std::string_view key, std::string_view cmd,
                                         bool required) {
  std::vector<MenuEntry> out;
  auto it = args.find(std::string(key));
  if (it == args.end() || it->is_null()) {
    if (required) return Error{invalid_args(key, cmd, missing_key(key, cmd))};
    return out;
  }
  if (!it->is_array()) return Error{invalid_args(key, cmd, "expected an array of {id, text}")};
  for (const auto& item : *it) {
    if (!item.is_object() || !item.contains("id") || !item.contains("text") || !item["id"].is_string() ||
        !item["text"].is_string())
      return Error{invalid_args(key, cmd, "every item must be an object with string `id` and `text`")};
    out.push_back({item["id"].get<std::string>(), item["text"].get<std::string>()});
  }
  return out;
}

// The logical size limits of `shell:window.set_size`.
constexpr double kMaxLogicalSize = 16384;

// The most rectangles `shell:window.set_hit_rects` takes: the pet draws a handful of parts.
constexpr std::size_t kMaxHitRects = 16;

// `rects` of `shell:window.set_hit_rects`: an array of {x, y, width, height} in logical pixels,
// each a finite number, sizes not negative. Each is rounded out to whole pixels and clipped to the
// window's logical inner area (`limit`); what lies wholly outside it is dropped.
Result<std::vector<HitRect>> read_hit_rects(const Json& args, std::string_view key, std::string_view cmd,
                                            std::pair<double, double> limit) {
  auto it = args.find(std::string(key));
  if (it == args.end() || it->is_null()) return Error{invalid_args(key, cmd, missing_key(key, cmd))};
  if (!it->is_array()) return Error{invalid_args(key, cmd, "expected an array of {x, y, width, height}")};
  if (it->size() > kMaxHitRects)
    return Error{invalid_args(key, cmd, "expected at most " + std::to_string(kMaxHitRects) + " rectangles")};
  std::vector<HitRect> out;
  for (const auto& item : *it) {
    double v[4];
    int i = 0;
    if (!item.is_object())
      return Error{invalid_args(key, cmd, "every rectangle must be an object with numbers x, y, width, height")};
    for (const char* name : {"x", "y", "width", "height"}) {
      auto m = item.find(name);
      if (m == item.end() || !m->is_number() || !std::isfinite(m->get<double>()))
        return Error{invalid_args(key, cmd, "every rectangle must be an object with numbers x, y, width, height")};
      v[i++] = m->get<double>();
    }
    if (v[2] < 0 || v[3] < 0) return Error{invalid_args(key, cmd, "width and height must not be negative")};
    const double left = std::max(0.0, std::floor(v[0]));
    const double top = std::max(0.0, std::floor(v[1]));
    const double right = std::min(limit.first, std::ceil(v[0] + v[2]));
    const double bottom = std::min(limit.second, std::ceil(v[1] + v[3]));
    if (right <= left || bottom <= top) continue;
    out.push_back({static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                   static_cast<int>(bottom - top)});
  }
  return out;
}

}  // namespace

Json ok_reply(Json value) {
  Json r = Json::object();
  r["ok"] = true;
  r["value"] = std::move(value);
  return r;
}

Json error_reply(std::string message) {
  Json r = Json::object();
  r["ok"] = false;
  r["error"] = std::move(message);
  return r;
}

std::string not_allowed(std::string_view cmd) { return std::string(cmd) + " not allowed by the permission set"; }

std::string dispatch_script(std::string_view event, const Json& payload) {
  return "window.__TOVIKA__&&window.__TOVIKA__.dispatch&&window.__TOVIKA__.dispatch(" + to_js(Json(event)) + "," +
         to_js(payload) + ");";
}

std::string menu_action_script(std::string_view id) {
  return "window.__TOVIKA__&&window.__TOVIKA__.menuAction&&window.__TOVIKA__.menuAction(" + to_js(Json(id)) + ");";
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += kAlphabet[n & 63];
  }
  if (i + 1 == bytes.size()) {
    unsigned n = (unsigned char)bytes[i] << 16;
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += '=';
  }
  return out;
}

Shell::Shell(Executor& executor, Facilities& facilities, CommandLookup lookup, const PermissionSet& permissions)
    : executor_(executor), facilities_(facilities), lookup_(std::move(lookup)), permissions_(permissions) {}

void Shell::add_window(Window& window) {
  std::lock_guard lock(windows_m_);
  windows_.push_back(&window);
}

Window* Shell::window(std::string_view label) const {
  std::lock_guard lock(windows_m_);
  for (Window* w : windows_)
    if (w->label() == label) return w;
  return nullptr;
}

void Shell::start_delivery(CommandContext context) {
  if (context_) return;
  context_.emplace(context);
  while (!pending_.empty()) {
    Pending p = std::move(pending_.front());
    pending_.pop_front();
    deliver(p.caller, p.message, std::move(p.reply));
  }
}

void Shell::handle_message_text(Window* caller, std::string_view text, Reply reply) {
  // Bounded nesting: a deeply nested message would otherwise overflow the stack when copied.
  std::optional<Json> message = parse_json_bounded(text);
  if (!message) {
    reply(error_reply(std::string(kMalformedMessage)));
    return;
  }
  handle_message(caller, *message, std::move(reply));
}

void Shell::handle_message(Window* caller, const Json& message, Reply reply) {
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    reply(error_reply(std::string(kMalformedMessage)));
    return;
  }
  if (!context_) {
    // The pages may be faster than the start-up routine: nothing reaches a command before
    // AppState is placed.
    pending_.push_back({caller, message, std::move(reply)});
    return;
  }
  deliver(caller, message, std::move(reply));
}

void Shell::deliver(Window* caller, const Json& message, Reply reply) {
  const std::string cmd = message["cmd"].get<std::string>();
  Json args = Json::object();
  if (auto it = message.find("args"); it != message.end() && it->is_object()) args = *it;

  if (starts_with(cmd, kPluginPrefix) || starts_with(cmd, kShellPrefix)) {
    if (!permissions_.permits(cmd)) {
      reply(error_reply(not_allowed(cmd)));
      return;
    }
    if (starts_with(cmd, window_plugin::kCommandPrefix)) {
      run_plugin_command(std::string_view(cmd).substr(window_plugin::kCommandPrefix.size()), caller, args,
                         std::move(reply));
      return;
    }
    if (starts_with(cmd, kShellPrefix)) {
      run_shell_operation(cmd, caller, args, reply);
      return;
    }
    reply(error_reply(unknown_command_error(cmd)));
    return;
  }

  const Command* command = lookup_ ? lookup_(cmd) : nullptr;
  if (!command) {
    reply(error_reply(unknown_command_error(cmd)));
    return;
  }
  run_application_command(*command, args, std::move(reply));
}

void Shell::run_application_command(const Command& command, const Json& args, Reply reply) {
  auto call = [handler = command.handler, context = *context_, name = std::string(command.name)](
                  const Json& a) mutable -> Json {
    try {
      auto r = handler(context, a);
      return r ? ok_reply(std::move(r).value()) : error_reply(r.error());
    } catch (const std::exception& e) {
      return error_reply(name + " failed: " + e.what());
    } catch (...) {
      return error_reply(name + " failed");
    }
  };
  if (command.run_on == RunOn::Inline) {
    reply(call(args));
    return;
  }
  executor_.run_task([this, call, args, reply = std::move(reply)]() mutable {
    Json answer = call(args);
    executor_.post_main([reply = std::move(reply), answer = std::move(answer)] { reply(answer); });
  });
}

void Shell::run_plugin_command(std::string_view name, Window* caller, const Json& args, Reply reply) {
  executor_.run_task([this, name = std::string(name), caller, args, reply = std::move(reply)]() mutable {
    Json answer;
    try {
      auto r = window_plugin::run_command(name, args, caller, executor_, keeper_);
      answer = r ? ok_reply(std::move(r).value()) : error_reply(r.error());
    } catch (const std::exception& e) {
      answer = error_reply(std::string(window_plugin::kCommandPrefix) + name + " failed: " + e.what());
    }
    executor_.post_main([reply = std::move(reply), answer = std::move(answer)] { reply(answer); });
  });
}

const std::map<std::string, Shell::Operation, std::less<>>& Shell::operations() {
  using Op = Operation;
  auto window_op = [](std::function<Json(Window&, const Json&, std::string_view)> fn) -> Op {
    return [fn = std::move(fn)](Shell&, Window* w, const Json& a, std::string_view c) {
      if (!w) return error_reply(std::string(window_plugin::kNotAWindowError));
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
      {"shell:window.close", [](Shell& s, Window* w, const Json&, std::string_view) {
         if (!w) return error_reply(std::string(window_plugin::kNotAWindowError));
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
      {"shell:app.default_window_icon", [](Shell& s, Window*, const Json&, std::string_view) {
         auto icon = s.facilities_.default_window_icon();
         if (!icon) return ok_reply(nullptr);
         return ok_reply(Json{{"width", icon->width}, {"height", icon->height}, {"rgba_base64", base64_encode(icon->rgba)}});
       }},
      {"shell:menu.popup", window_op([](Window& w, const Json& a, std::string_view c) {
         auto items = read_menu(a, "items", c, true);
         if (!items) return error_reply(items.error());
         Window* owner = &w;
         return status_reply(
             w.popup_menu(items.value(), [owner](const std::string& id) { owner->run_script(menu_action_script(id)); }));
       })},
      {"shell:tray.new", [](Shell& s, Window* w, const Json& a, std::string_view c) {
         if (!w) return error_reply(std::string(window_plugin::kNotAWindowError));
         TrayRequest req;
         auto id = read_string(a, "id", c);
         if (!id) return error_reply(id.error());
         req.id = id.value();
         auto tooltip = read_optional_string(a, "tooltip", c);
         if (!tooltip) return error_reply(tooltip.error());
         req.tooltip = tooltip.value().value_or("");
         auto menu = read_menu(a, "menu", c, false);
         if (!menu) return error_reply(menu.error());
         req.menu = std::move(menu).value();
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
         return status_reply(s.facilities_.create_tray(
             req, [w](const std::string& item) { w->run_script(menu_action_script(item)); }));
       }},
      {"shell:autostart.enable",
       [](Shell& s, Window*, const Json&, std::string_view) { return status_reply(s.autostart().enable()); }},
      {"shell:autostart.disable",
       [](Shell& s, Window*, const Json&, std::string_view) { return status_reply(s.autostart().disable()); }},
      {"shell:autostart.is_enabled", [](Shell& s, Window*, const Json&, std::string_view) {
         auto r = s.autostart().is_enabled();
         return r ? ok_reply(r.value()) : error_reply(r.error());
       }},
      {"shell:opener.open_url", [](Shell& s, Window*, const Json& a, std::string_view c) {
         auto url = read_string(a, "url", c);
         if (!url) return error_reply(url.error());
         return status_reply(s.facilities_.open_url(url.value()));
       }},
      {"shell:process.exit", [](Shell& s, Window*, const Json& a, std::string_view c) {
         auto code = read_integer(a, "code", c, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
         if (!code) return error_reply(code.error());
         s.exit(static_cast<int>(code.value()));
         return ok_reply(nullptr);
       }},
      {"shell:event.emit", [](Shell& s, Window*, const Json& a, std::string_view c) {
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

std::vector<std::string> Shell::operation_names() {
  std::vector<std::string> out;
  for (const auto& [name, op] : operations()) out.push_back(name);
  return out;
}

void Shell::run_shell_operation(std::string_view cmd, Window* caller, const Json& args, Reply& reply) {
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

void Shell::close_requested(Window& window) {
  window.hide();
  on_window_close_requested(*this, window.label());
}

void Shell::emit(std::string_view event, const Json& payload, std::optional<std::string> target) {
  std::string script;
  try {
    script = dispatch_script(event, payload);
  } catch (...) {
    return;
  }
  executor_.post_main([this, script = std::move(script), target = std::move(target)] {
    std::vector<Window*> windows;
    {
      std::lock_guard lock(windows_m_);
      windows = windows_;
    }
    for (Window* w : windows)
      if (!target || w->label() == *target) w->run_script(script);
  });
}

void Shell::reveal_window(std::string_view label) {
  Window* w = window(label);
  if (!w) return;
  // The pet comes back as it started, without a taskbar entry (hiding it from its own page gave it
  // one); the preferences window keeps whatever its page chose.
  const bool pet = label == kMainWindow;
  executor_.run_task([this, w, pet] {
    executor_.post_main([w, pet] {
      w->show();
      w->unminimize();
      w->focus();
      if (pet) w->set_skip_taskbar(true);
    });
  });
}

void Shell::set_pet_click_through(bool on) {
  Window* w = window(kMainWindow);
  if (!w) return;
  executor_.post_main([w, on] { w->set_ignore_cursor_events(on); });
}

void Shell::exit(int code) {
  executor_.post_main([this, code] { facilities_.exit(code); });
}

Autostart& Shell::autostart() { return facilities_.autostart(); }

}  // namespace tovika::shell
