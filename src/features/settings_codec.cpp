// The settings record's JSON form. One table per record lists its members in declaration order;
// the writer and the strict reader (shared by settings.json and the `settings` argument of
// set_settings) both walk it, so a new setting is one line in its record's table.
#include <cmath>
#include <string_view>
#include <tuple>

#include "features/settings.h"
#include "core/catalogue.h"
#include "features/schedule.h"

namespace tovika {
namespace {

// One member of a record: its JSON key and the member it is read into and written from.
template <class R, class T>
struct Field {
  std::string_view key;
  T R::*member;
};

template <class R, class T>
constexpr Field<R, T> field(std::string_view key, T R::*member) {
  return {key, member};
}

// A record's name in error texts and its members' table. A member's JSON type follows from its
// C++ type: bool, a non-negative integer (std::uint64_t), a finite number (double), a string, a
// sequence of strings, or a nested record that has a table of its own.
template <class R>
struct Record;

template <>
struct Record<ReminderConfig> {
  static constexpr std::string_view name = "ReminderConfig";
  static constexpr auto fields = std::tuple{
      field("water_enabled", &ReminderConfig::water_enabled),
      field("water_interval", &ReminderConfig::water_interval),
      field("stretch_enabled", &ReminderConfig::stretch_enabled),
      field("stretch_interval", &ReminderConfig::stretch_interval),
      field("water_text", &ReminderConfig::water_text),
      field("stretch_text", &ReminderConfig::stretch_text),
  };
};

template <>
struct Record<PomodoroConfig> {
  static constexpr std::string_view name = "PomodoroConfig";
  static constexpr auto fields = std::tuple{
      field("work_minutes", &PomodoroConfig::work_minutes),
      field("break_minutes", &PomodoroConfig::break_minutes),
      field("long_break_minutes", &PomodoroConfig::long_break_minutes),
      field("long_break_every", &PomodoroConfig::long_break_every),
  };
};

template <>
struct Record<SlackingConfig> {
  static constexpr std::string_view name = "SlackingConfig";
  static constexpr auto fields = std::tuple{
      field("enabled", &SlackingConfig::enabled),
      field("blacklist", &SlackingConfig::blacklist),
      field("text", &SlackingConfig::text),
  };
};

template <>
struct Record<AwayConfig> {
  static constexpr std::string_view name = "AwayConfig";
  static constexpr auto fields = std::tuple{
      field("enabled", &AwayConfig::enabled),
      field("idle_minutes", &AwayConfig::idle_minutes),
  };
};

template <>
struct Record<ScheduleConfig> {
  static constexpr std::string_view name = "ScheduleConfig";
  static constexpr auto fields = std::tuple{
      field("enabled", &ScheduleConfig::enabled),
      field("days", &ScheduleConfig::days),
      field("start", &ScheduleConfig::start),
      field("end", &ScheduleConfig::end),
  };
};

template <>
struct Record<Settings> {
  static constexpr std::string_view name = "Settings";
  static constexpr auto fields = std::tuple{
      field("reminder", &Settings::reminder),
      field("pomodoro", &Settings::pomodoro),
      field("slacking", &Settings::slacking),
      field("character", &Settings::character),
      field("theme", &Settings::theme),
      field("sound_enabled", &Settings::sound_enabled),
      field("pet_scale", &Settings::pet_scale),
      field("quiet_fullscreen", &Settings::quiet_fullscreen),
      field("quiet_in_calls", &Settings::quiet_in_calls),
      field("away", &Settings::away),
      field("still_pet", &Settings::still_pet),
      field("schedule", &Settings::schedule),
      field("language", &Settings::language),
  };
};

template <class T>
concept NestedRecord = requires {
  Record<T>::fields;
};

template <NestedRecord R>
Result<R> record_from_json(const Json& v);

// How a JSON value is named in an error text.
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case Json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      // Short texts are quoted whole; long ones are not quoted at all, so no character is cut.
      return s.size() <= 40 ? "string " + v.dump() : "string";
    }
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// Reads the members of one record from a JSON object, one `read` per member of its table. The
// first violation is kept and every later read does nothing.
class RecordReader {
 public:
  RecordReader(const Json& v, std::string_view record) : record_(record) {
    if (v.is_object()) {
      obj_ = &v;
    } else {
      error_ = "invalid type: " + describe(v) + ", expected struct " + std::string(record_);
    }
  }

  const Json* member(std::string_view key) {
    if (error_ || !obj_) return nullptr;
    const auto it = obj_->find(key);
    return it == obj_->end() ? nullptr : &*it;
  }

  void fail(std::string_view key, const Json& v, std::string_view expected) {
    if (error_) return;
    error_ = "invalid type: " + describe(v) + ", expected " + std::string(expected) + " for `" + std::string(key) +
             "` in struct " + std::string(record_);
  }

  void read(std::string_view key, bool& out) {
    const Json* v = member(key);
    if (!v) return;
    if (!v->is_boolean()) return fail(key, *v, "a boolean");
    out = v->get<bool>();
  }

  // Non-negative JSON integers only: 30.0 and 30.5 are floats, -5 is negative.
  void read(std::string_view key, std::uint64_t& out) {
    const Json* v = member(key);
    if (!v) return;
    if (v->is_number_unsigned()) {
      out = v->get<std::uint64_t>();
    } else if (v->is_number_integer() && v->get<std::int64_t>() >= 0) {
      out = static_cast<std::uint64_t>(v->get<std::int64_t>());
    } else {
      fail(key, *v, "a non-negative integer");
    }
  }

  // Any JSON number, integers included. JSON text cannot hold NaN or infinity, and the parser
  // refuses numbers beyond the double range, but a tree built in code could: refused too.
  void read(std::string_view key, double& out) {
    const Json* v = member(key);
    if (!v) return;
    if (!v->is_number()) return fail(key, *v, "a number");
    const double d = v->get<double>();
    if (!std::isfinite(d)) return fail(key, *v, "a finite number");
    out = d;
  }

  void read(std::string_view key, std::string& out) {
    const Json* v = member(key);
    if (!v) return;
    if (!v->is_string()) return fail(key, *v, "a string");
    out = v->get<std::string>();
  }

  void read(std::string_view key, std::vector<std::string>& out) {
    const Json* v = member(key);
    if (!v) return;
    if (!v->is_array()) return fail(key, *v, "a sequence of strings");
    std::vector<std::string> list;
    list.reserve(v->size());
    for (std::size_t i = 0; i < v->size(); ++i) {
      const Json& e = (*v)[i];
      if (!e.is_string()) return fail(std::string(key) + "[" + std::to_string(i) + "]", e, "a string");
      list.push_back(e.get<std::string>());
    }
    out = std::move(list);
  }

  // A nested record: its own error text, followed by where it stands in this one.
  template <NestedRecord T>
  void read(std::string_view key, T& out) {
    const Json* v = member(key);
    if (!v) return;
    auto r = record_from_json<T>(*v);
    if (!r) {
      error_ = r.error() + " (in `" + std::string(key) + "` of struct " + std::string(record_) + ")";
      return;
    }
    out = std::move(r).value();
  }

  template <class T>
  Result<T> finish(T value) {
    if (error_) return Error{*error_};
    return value;
  }

 private:
  std::string_view record_;
  const Json* obj_ = nullptr;
  std::optional<std::string> error_;
};

template <NestedRecord R>
Result<R> record_from_json(const Json& v) {
  R out;
  RecordReader r(v, Record<R>::name);
  std::apply([&](const auto&... f) { (r.read(f.key, out.*f.member), ...); }, Record<R>::fields);
  return r.finish(std::move(out));
}

template <class T>
Json value_to_json(const T& value) {
  return Json(value);
}

template <NestedRecord R>
Json value_to_json(const R& record) {
  Json j = Json::object();
  std::apply([&](const auto&... f) { ((j[std::string(f.key)] = value_to_json(record.*f.member)), ...); },
             Record<R>::fields);
  return j;
}

}  // namespace

Json settings_to_json(const Settings& s) { return value_to_json(s); }

Result<Settings> settings_from_json(const Json& v) { return record_from_json<Settings>(v); }

Settings fix_up_loaded_settings(Settings s) {
  if (s.character.empty()) s.character = "otter";
  if (s.theme.empty()) s.theme = "journal";
  if (!(s.pet_scale > 0.0)) s.pet_scale = 1.0;
  if (s.still_pet != kStillPetSystem && s.still_pet != kStillPetOn && s.still_pet != kStillPetOff)
    s.still_pet = kStillPetSystem;
  const ScheduleConfig defaults;
  if (!minute_of_day(s.schedule.start)) s.schedule.start = defaults.start;
  if (!minute_of_day(s.schedule.end)) s.schedule.end = defaults.end;
  for (const std::string& d : s.schedule.days) {
    if (!day_index(d)) {
      s.schedule.days = defaults.days;
      break;
    }
  }
  if (s.language != kSystemLanguage && !Catalogues::embedded().find(s.language))
    s.language = std::string(kSystemLanguage);
  return s;
}

}  // namespace tovika
