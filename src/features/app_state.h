#pragma once
// The core's one shared state. Every member sits behind its own lock and is reachable only
// through it; holders copy what they need and release before doing anything else. No path holds
// two of these locks at once, and no event is emitted while one is held.
#include <shared_mutex>

#include "core/guarded.h"
#include "features/attention.h"
#include "features/pause.h"
#include "features/pomodoro.h"
#include "features/reminder.h"
#include "features/settings.h"
#include "features/slacking.h"
#include "features/stats.h"

namespace tovika {

struct AppState {
  AppState(Settings s, StatsData st, ReminderTimers r) : settings(std::move(s)), stats(std::move(st)), reminders(r) {}

  Guarded<Settings, std::shared_mutex> settings;
  Guarded<StatsData> stats;
  Guarded<ReminderTimers> reminders;
  Guarded<PomodoroState> pomodoro;
  Guarded<LastAlertMap> slacking;
  Guarded<AttentionState> attention;
  Guarded<PauseState> pause;
};

}  // namespace tovika
