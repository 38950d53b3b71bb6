#pragma once
// Test doubles shared by the core tests: a clock that moves only when told, and a host that
// records what it was asked.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/host.h"
#include "platform/autostart.h"
#include "support/files.h"

namespace tovika::testing {

class FakeClock final : public Clock {
 public:
  FakeClock() : now_(Instant{} + std::chrono::hours(24 * 365)), date_(make_date(2025, 1, 8)) {}
  Instant now() const override {
    std::lock_guard l(m_);
    return now_;
  }
  LocalDate today() const override {
    std::lock_guard l(m_);
    return date_;
  }
  // The wall clock: the date above and a time of day, noon unless a test sets it.
  LocalMoment local_now() const override {
    std::lock_guard l(m_);
    return LocalMoment{date_, minute_};
  }
  // The wall clock: moves with advance(), or as a test sets it.
  std::int64_t unix_now() const override {
    std::lock_guard l(m_);
    return unix_ns_ / 1'000'000'000;
  }
  void set_unix(std::int64_t secs) {
    std::lock_guard l(m_);
    unix_ns_ = secs * 1'000'000'000;
  }
  void set_time_of_day(int hour, int minute) {
    std::lock_guard l(m_);
    minute_ = hour * 60 + minute;
  }
  void advance(std::chrono::nanoseconds d) {
    std::lock_guard l(m_);
    now_ += d;
    unix_ns_ += d.count();
  }
  void set_now(Instant t) {
    std::lock_guard l(m_);
    now_ = t;
  }
  void set_date(int y, int m, int d) {
    std::lock_guard l(m_);
    date_ = make_date(y, m, d);
  }

 private:
  mutable std::mutex m_;
  Instant now_;
  LocalDate date_;
  int minute_ = 12 * 60;
  std::int64_t unix_ns_ = 1736337600LL * 1'000'000'000;  // 2025-01-08 12:00 UTC
};

class FakeAutostart final : public Autostart {
 public:
  Status enable() override {
    calls.push_back("enable");
    enabled = true;
    return ok_status();
  }
  Status disable() override {
    calls.push_back("disable");
    if (!enabled) return Error{"entry not found"};
    enabled = false;
    return ok_status();
  }
  Result<bool> is_enabled() override { return enabled; }
  bool enabled = false;
  std::vector<std::string> calls;
};

struct EmittedEvent {
  std::string event;
  Json payload;
  std::optional<std::string> target;
};

class RecordingHost final : public Host {
 public:
  void emit(std::string_view event, const Json& payload, std::optional<std::string> target) override {
    std::lock_guard l(m_);
    events.push_back({std::string(event), payload, std::move(target)});
  }
  void reveal_window(std::string_view label) override {
    std::lock_guard l(m_);
    calls.push_back("reveal:" + std::string(label));
  }
  void set_pet_click_through(bool on) override {
    std::lock_guard l(m_);
    calls.push_back(on ? "click_through:on" : "click_through:off");
  }
  void exit(int code) override {
    std::lock_guard l(m_);
    calls.push_back("exit:" + std::to_string(code));
  }
  Autostart& autostart() override { return autostart_; }
  bool native_wayland() const override { return wayland; }
  std::vector<std::string> system_locales() const override { return locales; }

  std::vector<EmittedEvent> take_events() {
    std::lock_guard l(m_);
    auto out = std::move(events);
    events.clear();
    return out;
  }

  std::mutex m_;
  std::vector<EmittedEvent> events;
  std::vector<std::string> calls;
  FakeAutostart autostart_;
  bool wayland = false;
  // The desk the tests run on speaks Chinese, the language the program's texts are written in.
  std::vector<std::string> locales{"zh_CN.UTF-8"};
};

}  // namespace tovika::testing
