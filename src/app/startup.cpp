#include "app/startup.h"

#include "core/clock.h"
#include "core/json_store.h"
#include "features/pause.h"
#include "features/reminder.h"
#include "features/settings.h"
#include "features/stats.h"

namespace tovika {

std::unique_ptr<AppState> build_app_state(JsonStores& stores, const Clock& clock) {
  Settings settings = load_settings(stores);
  StatsData stats = load_stats(stores, clock);  // rolled over to today, saved when that changed it
  const Instant start = clock.now();
  const ReminderTimers timers = schedule_reminders(settings, start);
  auto state = std::make_unique<AppState>(std::move(settings), std::move(stats), timers);
  // A pause the user chose before a restart holds until its end.
  const PauseState pause = load_pause(stores, clock);
  state->pause.with([&](PauseState& p) { p = pause; });
  return state;
}

}  // namespace tovika
