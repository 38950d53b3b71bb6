// The settings reader on arbitrary text, both as settings.json and as the `settings` argument.
// Properties: no crash; an accepted record survives the writer and the reader unchanged; an
// error names a record and prints as a JSON string.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/catalogue.h"
#include "core/json_store.h"
#include "features/schedule.h"
#include "features/settings.h"
#include "fuzz_check.h"

using namespace tovika;

namespace {

void check_decoded(const Json& value) {
  auto r = settings_from_json(value);
  if (!r) {
    fuzz::check_printable(r.error());
    FUZZ_CHECK(r.error().find("struct ") != std::string::npos);
    return;
  }
  const Settings& s = r.value();
  // Through the file: the store's text, parsed again, gives the same record.
  StoreJson tree = StoreJson::object();
  tree["settings"] = to_store_json(settings_to_json(s));
  const std::string text = store_file_text(tree);
  FUZZ_CHECK(!text.empty() && text.back() == '}');
  auto reparsed = parse_store_text(text);
  FUZZ_CHECK(reparsed.has_value());
  auto again = settings_from_json(from_store_json(reparsed->tree.at("settings")));
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(again.value() == s);
  // The fix-ups only ever repair the members they name, and leave working hours readable.
  const Settings fixed = fix_up_loaded_settings(s);
  FUZZ_CHECK(!fixed.character.empty() && !fixed.theme.empty() && fixed.pet_scale > 0.0);
  FUZZ_CHECK(fixed.reminder == s.reminder && fixed.pomodoro == s.pomodoro && fixed.slacking == s.slacking);
  FUZZ_CHECK(fixed.schedule.enabled == s.schedule.enabled);
  FUZZ_CHECK(minute_of_day(fixed.schedule.start).has_value() && minute_of_day(fixed.schedule.end).has_value());
  for (const std::string& d : fixed.schedule.days) FUZZ_CHECK(day_index(d).has_value());
  // The language is "system" or a catalogue the program holds.
  FUZZ_CHECK(fixed.language == kSystemLanguage || Catalogues::embedded().find(fixed.language) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto arg = parse_json_bounded(text)) check_decoded(*arg);
  if (auto file = parse_store_text(text)) {
    const auto it = file->tree.find("settings");
    if (it != file->tree.end()) check_decoded(from_store_json(*it));
  }
  return 0;
}
