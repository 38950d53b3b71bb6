// The statistics reader on arbitrary stats.json text. Properties: no crash; a duplicated member
// is never accepted; an accepted record survives the writer and the reader unchanged; roll-over
// always lands on the clock's day and week.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/clock.h"
#include "core/json_store.h"
#include "features/stats.h"
#include "fuzz_check.h"

using namespace tovika;

namespace {

class FixedClock final : public Clock {
 public:
  Instant now() const override { return Instant{}; }
  LocalDate today() const override { return make_date(2025, 1, 8); }
  LocalMoment local_now() const override { return LocalMoment{today(), 12 * 60}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const FixedClock clock;

  // Also the bare record, for both of its forms without the file around it.
  if (auto bare = parse_json_bounded(text)) {
    auto r = stats_from_json(*bare);
    if (!r) fuzz::check_printable(r.error());
  }

  auto store = JsonStore::from_text("stats.json", text);
  auto r = stats_from_store(*store);
  if (!r) {
    fuzz::check_printable(r.error());
    return 0;
  }
  FUZZ_CHECK(!store->key_had_duplicates("stats"));
  StatsData s = r.value();

  StoreJson tree = StoreJson::object();
  tree["stats"] = to_store_json(stats_to_json(s));
  auto again = stats_from_store(*JsonStore::from_text("stats.json", store_file_text(tree)));
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(again.value() == s);

  const bool changed = apply_rollover(s, clock);
  FUZZ_CHECK(s.date == "2025-01-08" && s.week_start == "2025-01-06");
  FUZZ_CHECK(changed == !(r.value() == s));
  FUZZ_CHECK(!apply_rollover(s, clock));
  return 0;
}
