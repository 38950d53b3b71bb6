#include "features/slacking.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "core/host.h"
#include "features/app_state.h"
#include "features/pause.h"
#include "features/schedule.h"
#include "features/settings.h"
#include "features/stats.h"
#include "platform/foreground.h"
#include "platform/text_case.h"

namespace tovika {

namespace {

constexpr auto kCoolDown = std::chrono::seconds(300);

std::u16string fold_lower(const std::string& text) { return platform::to_lower(utf8::to_utf16(text)); }

std::u16string trim_unicode_space(const std::u16string& s) {
  const auto code_point_at = [&](std::size_t i, std::size_t& next) -> char32_t {
    const char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      next = i + 2;
      return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
    }
    next = i + 1;
    return u;
  };
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next;
    if (!utf8::is_white_space(code_point_at(begin, next))) break;
    begin = next;
  }
  // Every white-space character is in the basic plane, so the end is trimmed one unit at a time.
  std::size_t end = s.size();
  while (end > begin && utf8::is_white_space(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

bool blacklist_matches(const std::vector<std::string>& blacklist, const std::u16string& lower_name,
                       const std::u16string& lower_path) {
  for (const std::string& raw : blacklist) {
    const std::u16string key = platform::to_lower(trim_unicode_space(utf8::to_utf16(raw)));
    if (key.empty()) continue;
    if (lower_name.find(key) != std::u16string::npos) return true;
    if (lower_path.find(key) != std::u16string::npos) return true;
  }
  return false;
}

}  // namespace

void slacking_tick(AppState& state, JsonStores& stores, Host& host, const Clock& clock,
                   platform::ForegroundQuery& query) {
  const SlackingConfig cfg = state.settings.with_read([](const Settings& s) { return s.slacking; });
  if (!cfg.enabled || cfg.blacklist.empty()) return;
  // Outside working hours the detector rests: what is in front is the user's own business.
  if (outside_working_hours(state, clock)) return;
  // Nor while the user has paused the reminders: nothing is counted, no cool-down starts.
  if (paused_now(state, clock)) return;

  const std::optional<platform::ForegroundApp> app = query.query();
  if (!app) return;

  const std::u16string lower_name = fold_lower(app->name);
  const std::u16string lower_path = fold_lower(app->path);
  if (!blacklist_matches(cfg.blacklist, lower_name, lower_path)) return;

  const std::string key = utf8::from_utf16(lower_name);
  const bool alert = state.slacking.with([&](LastAlertMap& last) {
    const Instant now = clock.now();
    const auto it = last.find(key);
    // A stored instant later than now (it cannot normally happen) holds the alert back too.
    if (it != last.end() && (it->second > now || now - it->second < kCoolDown)) return false;
    last[key] = now;
    return true;
  });
  if (!alert) return;

  count_slacking_hit(state, stores, clock);

  // The name goes out as reported; only bytes that are not UTF-8 (which could not travel as
  // JSON text) are replaced by U+FFFD.
  Json payload = Json::object();
  payload["app_name"] = utf8::repair(app->name);
  payload["text"] = cfg.text;
  emit_bubble(state, host, "slacking-detected", std::move(payload));
}

}  // namespace tovika
