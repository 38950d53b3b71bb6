// The history reader on arbitrary history.jsonl text. Properties: no crash; every record read is
// a calendar day with its counters, in strictly rising date order; what the writer writes for
// them reads back the same; a day merged in twice changes nothing the second time; the exports
// have one line per day after their header.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "features/history.h"
#include "fuzz_check.h"

using namespace tovika;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<HistoryDay> days = parse_history(text);
  for (std::size_t i = 0; i < days.size(); ++i) {
    FUZZ_CHECK(parse_day(days[i].date).has_value());
    FUZZ_CHECK(parse_day(days[i].date)->iso() == days[i].date);
    if (i > 0) FUZZ_CHECK(days[i - 1].date < days[i].date);
  }
  FUZZ_CHECK(parse_history(history_file_text(days)) == days);

  if (!days.empty()) {
    const HistoryDay again = days[days.size() / 2];
    FUZZ_CHECK(!merge_day(days, again));
  }
  const std::string csv = export_csv(days);
  FUZZ_CHECK(static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')) == days.size() + 1);
  const std::string json = export_json(days);
  const auto parsed = parse_json_bounded(json);
  FUZZ_CHECK(parsed && parsed->is_array() && parsed->size() == days.size());
  return 0;
}
