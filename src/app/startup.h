#pragma once
// The start-up routine's core steps: load the user's data, place AppState, start the threads.
#include <memory>

#include "features/app_state.h"

namespace tovika {

class Clock;
class Host;
class JsonStores;

// Loads settings, statistics (rolled over and saved when changed) and a pause of the reminders
// that still holds, and builds AppState with both reminder countdowns measured from one reading
// of the clock.
std::unique_ptr<AppState> build_app_state(JsonStores& stores, const Clock& clock);

// Starts the reminder scheduler, the pomodoro ticker and the slacking detector, in that order,
// as detached threads that run for the life of the process. Throws std::system_error when a
// thread cannot be started (the caller treats it as fatal: "failed to spawn thread").
void start_background_threads(AppState& state, JsonStores& stores, Host& host, const Clock& clock);

}  // namespace tovika
