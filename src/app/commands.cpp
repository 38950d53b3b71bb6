#include "app/commands.h"

#include <filesystem>

#include "core/args.h"
#include "core/host.h"
#include "features/app_state.h"
#include "features/attention.h"
#include "features/history.h"
#include "features/language.h"
#include "features/pause.h"
#include "features/pomodoro.h"
#include "features/reminder.h"
#include "features/settings.h"
#include "features/stats.h"
#include "features/uninstall.h"
#include "features/window_rules.h"

namespace tovika {
namespace {

Result<Json> null_result() { return Json(nullptr); }

// A member read by name; a missing `settings` is refused here, a value that is not a settings
// record by the settings reader inside set_settings, both before anything changes.
const Json* member(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

constexpr std::string_view kSetSettings = "set_settings";
constexpr std::string_view kGetHistory = "get_history";
constexpr std::string_view kExportStats = "export_stats";
constexpr std::string_view kPauseReminders = "pause_reminders";

// A path the page gives as UTF-8 text, on every system.
std::filesystem::path path_from_utf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::vector<Command> build_table() {
  std::vector<Command> t;
  t.push_back({"get_settings", RunOn::Inline,
               [](CommandContext& c, const Json&) -> Result<Json> { return get_settings(c.state); }});
  t.push_back({"set_settings", RunOn::Inline, [](CommandContext& c, const Json& args) -> Result<Json> {
                 const Json* s = member(args, "settings");
                 if (!s) return Error{invalid_args("settings", kSetSettings, missing_key("settings", kSetSettings))};
                 return set_settings(c.state, c.stores, c.host, c.clock, *s);
               }});
  t.push_back({"get_attention", RunOn::Inline,
               [](CommandContext& c, const Json&) -> Result<Json> { return get_attention(c.state); }});
  t.push_back({"get_pomodoro_state", RunOn::Inline,
               [](CommandContext& c, const Json&) -> Result<Json> { return get_pomodoro_state(c.state); }});
  t.push_back({"start_pomodoro", RunOn::Inline, [](CommandContext& c, const Json&) -> Result<Json> {
                 start_pomodoro(c.state, c.clock);
                 return null_result();
               }});
  t.push_back({"stop_pomodoro", RunOn::Inline, [](CommandContext& c, const Json&) -> Result<Json> {
                 stop_pomodoro(c.state);
                 return null_result();
               }});
  t.push_back({"checkin_water", RunOn::Inline, [](CommandContext& c, const Json&) -> Result<Json> {
                 return Json(checkin_water(c.state, c.stores, c.clock));
               }});
  t.push_back({"snooze_reminder", RunOn::Inline, [](CommandContext& c, const Json& args) -> Result<Json> {
                 auto kind = read_string(args, "kind", "snooze_reminder");
                 if (!kind) return Error{kind.error()};
                 auto minutes = read_u64(args, "minutes", "snooze_reminder");
                 if (!minutes) return Error{minutes.error()};
                 snooze_reminder(c.state, c.clock, kind.value(), minutes.value());
                 return null_result();
               }});
  t.push_back({kPauseReminders, RunOn::Inline, [](CommandContext& c, const Json& args) -> Result<Json> {
                 auto name = read_string(args, "length", kPauseReminders);
                 if (!name) return Error{name.error()};
                 const std::optional<PauseLength> length = pause_length_from(name.value());
                 if (!length)
                   return Error{invalid_args("length", kPauseReminders, "expected \"30m\", \"1h\" or \"tomorrow\"")};
                 return pause_reminders(c.state, c.stores, c.host, c.clock, *length);
               }});
  t.push_back({"resume_reminders", RunOn::Inline, [](CommandContext& c, const Json&) -> Result<Json> {
                 return resume_reminders(c.state, c.stores, c.host, c.clock);
               }});
  t.push_back({"get_pause", RunOn::Inline,
               [](CommandContext& c, const Json&) -> Result<Json> { return get_pause(c.state, c.clock); }});
  t.push_back({"get_stats", RunOn::Inline, [](CommandContext& c, const Json&) -> Result<Json> {
                 return summary_to_json(get_stats(c.state, c.stores, c.clock));
               }});
  t.push_back({kGetHistory, RunOn::Task, [](CommandContext& c, const Json& args) -> Result<Json> {
                 auto days = read_integer(args, "days", kGetHistory, 1, kHistoryRangeMaxDays);
                 if (!days) return Error{days.error()};
                 auto history = get_history(c.state, c.stores, c.clock, static_cast<std::size_t>(days.value()));
                 if (!history) return Error{history.error()};
                 return history_to_json(history.value());
               }});
  t.push_back({kExportStats, RunOn::Task, [](CommandContext& c, const Json& args) -> Result<Json> {
                 auto path = read_string(args, "path", kExportStats);
                 if (!path) return Error{path.error()};
                 if (path.value().empty())
                   return Error{invalid_args("path", kExportStats, "expected the path of a file")};
                 if (Status done = export_stats(c.state, c.stores, c.clock, path_from_utf8(path.value())); !done)
                   return Error{done.error()};
                 return null_result();
               }});
  t.push_back({"uninstall_app", RunOn::Task, [](CommandContext& c, const Json&) -> Result<Json> {
                 return uninstall_app(c.host, c.process, effective_language(c.state.settings.read(), c.host));
               }});
  t.push_back({"get_installation", RunOn::Inline,
               [](CommandContext& c, const Json&) -> Result<Json> { return installation_info(c.process); }});
  t.push_back({"get_desktop_session", RunOn::Inline, [](CommandContext& c, const Json&) -> Result<Json> {
                 return Json{{"native_wayland", c.host.native_wayland()}};
               }});
  t.push_back({"get_language", RunOn::Inline,
               [](CommandContext& c, const Json&) -> Result<Json> { return get_language(c.host); }});
  t.push_back({"show_window_label", RunOn::Task, [](CommandContext& c, const Json& args) -> Result<Json> {
                 auto label = read_string(args, "label", "show_window_label");
                 if (!label) return Error{label.error()};
                 show_window_label(c.host, label.value());
                 return null_result();
               }});
  return t;
}

}  // namespace

const std::vector<Command>& application_commands() {
  static const std::vector<Command> table = build_table();
  return table;
}

std::string unknown_command_error(std::string_view name) { return "unknown command " + std::string(name); }

const Command* find_command(std::string_view name) {
  for (const auto& c : application_commands())
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace tovika
