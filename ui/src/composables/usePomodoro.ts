// The pet page's copy of the core's pomodoro state: fetched at mount and after each toggle,
// replaced by every tick, set by the page itself when a phase finishes.
import { computed, reactive } from 'vue'
import { invoke } from '../ipc'
import { formatCountdown } from '../lib/pet'

export interface PomodoroView {
  phase: string
  remaining_secs: number
  running: boolean
  /** The break that runs is the long one. */
  long_break: boolean
}

export function usePomodoro() {
  const pomodoro = reactive<PomodoroView>({
    phase: 'idle',
    remaining_secs: 0,
    running: false,
    long_break: false,
  })
  const countdown = computed(() => formatCountdown(pomodoro.remaining_secs))

  function set(phase: string, remainingSecs: number, running: boolean, longBreak = false) {
    pomodoro.phase = phase
    pomodoro.remaining_secs = remainingSecs
    pomodoro.running = running
    pomodoro.long_break = phase === 'break' && longBreak
  }

  /** Takes a pomodoro state object of the core; anything else is ignored. */
  function take(state: unknown) {
    if (!state || typeof state !== 'object') return
    const s = state as Partial<PomodoroView>
    set(
      typeof s.phase === 'string' ? s.phase : 'idle',
      typeof s.remaining_secs === 'number' ? s.remaining_secs : 0,
      s.running === true,
      s.long_break === true,
    )
  }

  /** Asks the core for its state; a failure leaves the copy as it is and is not reported. */
  async function fetch(): Promise<void> {
    try {
      take(await invoke<PomodoroView>('get_pomodoro_state'))
    } catch {
      // stays as it was
    }
  }

  /** Starts an idle timer, stops a running one, then takes the core's new state. */
  async function toggle(): Promise<void> {
    try {
      await invoke<null>(pomodoro.phase === 'idle' ? 'start_pomodoro' : 'stop_pomodoro')
      take(await invoke<PomodoroView>('get_pomodoro_state'))
    } catch (err) {
      console.warn('toggle pomodoro failed', err)
    }
  }

  /** A "pomodoro-tick": its phase, remaining seconds and which break, running. */
  function tick(payload: { phase?: unknown; remaining_secs?: unknown; long_break?: unknown }) {
    if (!payload || typeof payload !== 'object') return
    set(
      typeof payload.phase === 'string' ? payload.phase : pomodoro.phase,
      typeof payload.remaining_secs === 'number' ? payload.remaining_secs : pomodoro.remaining_secs,
      true,
      typeof payload.long_break === 'boolean' ? payload.long_break : pomodoro.long_break,
    )
  }

  return { pomodoro, countdown, set, take, fetch, toggle, tick }
}
