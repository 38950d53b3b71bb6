#include "features/slacking.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/host.h"
#include "features/settings.h"
#include "features/stats.h"
#include "platform/foreground.h"

namespace tovika {

namespace {

constexpr auto kCoolDown = std::chrono::seconds(300);

// UTF-8 to UTF-16; ill-formed sequences become U+FFFD.
std::u16string to_utf16(const std::string& in) {
  if (in.empty()) return {};
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = 0;
  u_strFromUTF8WithSub(nullptr, 0, &len, in.data(), static_cast<int32_t>(in.size()), 0xFFFD, nullptr, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return {};
  std::u16string out(static_cast<std::size_t>(len), u'\0');
  err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), len, &len, in.data(), static_cast<int32_t>(in.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return {};
  out.resize(static_cast<std::size_t>(len));
  return out;
}

std::string to_utf8(const std::u16string& in) {
  if (in.empty()) return {};
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = 0;
  u_strToUTF8WithSub(nullptr, 0, &len, in.data(), static_cast<int32_t>(in.size()), 0xFFFD, nullptr, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return {};
  std::string out(static_cast<std::size_t>(len), '\0');
  err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), len, &len, in.data(), static_cast<int32_t>(in.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return {};
  out.resize(static_cast<std::size_t>(len));
  return out;
}

std::u16string fold_lower(const std::string& utf8) {
  const std::u16string src = to_utf16(utf8);
  if (src.empty()) return {};
  // The full mapping can grow a text (İ becomes i + combining dot): ask for the size first.
  UErrorCode err = U_ZERO_ERROR;
  const int32_t need = u_strToLower(nullptr, 0, src.data(), static_cast<int32_t>(src.size()), "", &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return src;
  std::u16string out(static_cast<std::size_t>(need), u'\0');
  err = U_ZERO_ERROR;
  const int32_t got = u_strToLower(out.data(), need, src.data(), static_cast<int32_t>(src.size()), "", &err);
  if (U_FAILURE(err)) return src;
  out.resize(static_cast<std::size_t>(got));
  return out;
}

std::u16string trim_unicode_space(const std::u16string& s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t i = begin;
    UChar32 c;
    U16_NEXT(s.data(), i, s.size(), c);
    if (!u_isUWhiteSpace(c)) break;
    begin = i;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t i = end;
    UChar32 c;
    U16_PREV(s.data(), begin, i, c);
    if (!u_isUWhiteSpace(c)) break;
    end = i;
  }
  return s.substr(begin, end - begin);
}

bool blacklist_matches(const std::vector<std::string>& blacklist, const std::u16string& lower_name,
                       const std::u16string& lower_path) {
  for (const std::string& raw : blacklist) {
    const std::u16string key = fold_lower(to_utf8(trim_unicode_space(to_utf16(raw))));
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

  const std::optional<platform::ForegroundApp> app = query.query();
  if (!app) return;

  const std::u16string lower_name = fold_lower(app->name);
  const std::u16string lower_path = fold_lower(app->path);
  if (!blacklist_matches(cfg.blacklist, lower_name, lower_path)) return;

  const std::string key = to_utf8(lower_name);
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
  payload["app_name"] = to_utf8(to_utf16(app->name));
  payload["text"] = cfg.text;
  host.emit("slacking-detected", payload, std::string(kMainWindow));
}

}  // namespace tovika
