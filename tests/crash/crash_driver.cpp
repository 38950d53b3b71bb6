// The core's saving, driven as the program drives it, for the kill harness (bench/crash_kill.py).
//
//   tovika_crash_driver DATA_DIR save DAY   loads the folder as the program does at start-up on
//                                       day DAY (day 0 is 2025-01-01), then saves without end
//                                       through the application commands: set_settings with a
//                                       numbered water reminder text, then checkin_water, and
//                                       after every fourth check-in the next day begins and
//                                       get_stats rolls the record over (the day goes into
//                                       history.jsonl, stats.json starts the new day). Around
//                                       each save it writes one line to the unbuffered standard
//                                       output, so a kill loses none:
//                                       "S n" / "s n" before / after saving settings number n,
//                                       "W n" / "w n" before / after saving water count n,
//                                       "R d" / "r d" before / after the roll-over to day d.
//   tovika_crash_driver DATA_DIR check DAY  loads the folder as the program does at start-up on
//                                       day DAY and prints "settings <n> water <count>" (n is -1
//                                       when the text is not a numbered one: the file was not
//                                       loaded).
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "app/startup.h"
#include "core/clock.h"
#include "core/host.h"
#include "core/json_store.h"
#include "features/app_state.h"
#include "features/stats.h"
#include "platform/autostart.h"
#include "platform/process.h"

using namespace tovika;

namespace {

constexpr std::string_view kPrefix = "save ";

class NoAutostart final : public Autostart {
 public:
  Status enable() override { return ok_status(); }
  Status disable() override { return ok_status(); }
  Result<bool> is_enabled() override { return false; }
};

// No windows: events go nowhere.
class QuietHost final : public Host {
 public:
  void emit(std::string_view, const Json&, std::optional<std::string>) override {}
  void reveal_window(std::string_view) override {}
  void set_pet_click_through(bool) override {}
  void exit(int) override {}
  Autostart& autostart() override { return autostart_; }

 private:
  NoAutostart autostart_;
};

// The monotonic clock as it is; the calendar day moves only when the driver says so.
class DayClock final : public Clock {
 public:
  explicit DayClock(long long day) : day_(day) {}
  Instant now() const override { return MonoClock::now(); }
  LocalDate today() const override {
    using namespace std::chrono;
    const year_month_day d{sys_days{year{2025} / 1 / 1} + days{day_.load()}};
    return make_date(static_cast<int>(d.year()), static_cast<int>(static_cast<unsigned>(d.month())),
                     static_cast<int>(static_cast<unsigned>(d.day())));
  }
  // Noon of the driver's day.
  LocalMoment local_now() const override { return LocalMoment{today(), 12 * 60}; }
  long long next_day() { return ++day_; }

 private:
  std::atomic<long long> day_;
};

void say(const char* tag, long long n) {
  char line[64];
  const int len = std::snprintf(line, sizeof line, "%s %lld\n", tag, n);
  if (std::fwrite(line, 1, static_cast<std::size_t>(len), stdout) != static_cast<std::size_t>(len)) std::_Exit(3);
}

long long numbered(const Json& settings) {
  const std::string text = settings["reminder"]["water_text"].get<std::string>();
  if (text.rfind(kPrefix, 0) != 0) return -1;
  long long n = -1;
  const auto [end, ec] = std::from_chars(text.data() + kPrefix.size(), text.data() + text.size(), n);
  return ec == std::errc() && end == text.data() + text.size() ? n : -1;
}

Json run(CommandContext& c, std::string_view name, const Json& args) {
  auto r = find_command(name)->handler(c, args);
  if (!r) {
    std::fprintf(stderr, "%.*s failed: %s\n", static_cast<int>(name.size()), name.data(), r.error().c_str());
    std::_Exit(4);
  }
  return std::move(r).value();
}

}  // namespace

int main(int argc, char** argv) {
  long long day = -1;
  if (argc == 4) {
    const std::string_view d(argv[3]);
    if (std::from_chars(d.data(), d.data() + d.size(), day).ptr != d.data() + d.size()) day = -1;
  }
  if (argc != 4 || day < 0 || (std::strcmp(argv[2], "save") != 0 && std::strcmp(argv[2], "check") != 0)) {
    std::fprintf(stderr, "usage: %s DATA_DIR save|check DAY\n", argv[0]);
    return 2;
  }
  // Each line goes to the file at once (one write each), on every system.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  DayClock clock(day);
  JsonStores stores(argv[1]);
  QuietHost host;
  auto state = build_app_state(stores, clock);
  CommandContext c{*state, host, clock, stores, platform::system_process()};

  Json settings = run(c, "get_settings", Json::object());
  long long n = numbered(settings);
  const Json stats = run(c, "get_stats", Json::object());
  long long water = stats["today"]["water_checkins"].get<long long>();
  if (std::strcmp(argv[2], "check") == 0) {
    std::printf("settings %lld water %lld\n", n, water);
    return 0;
  }
  for (;;) {
    ++n;
    settings["reminder"]["water_text"] = std::string(kPrefix) + std::to_string(n);
    say("S", n);
    run(c, "set_settings", Json{{"settings", settings}});
    say("s", n);
    say("W", water + 1);
    water = run(c, "checkin_water", Json::object()).get<long long>();
    say("w", water);
    if (water % 4 == 0) {
      say("R", day + 1);
      day = clock.next_day();
      water = run(c, "get_stats", Json::object())["today"]["water_checkins"].get<long long>();
      say("r", day);
    }
  }
}
