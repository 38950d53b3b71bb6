// The page's clock for the pacers' tests: fake timers with a `now` that moves along with them,
// one millisecond at a time where timers fire, and the page's visibility as the test sets it.
import { afterEach, beforeEach, vi } from 'vitest'

export interface PageClock {
  now: number
  visibility: DocumentVisibilityState
  advance(ms: number): void
}

/** Call inside a `describe`: every test there starts at 0 ms with a visible page. */
export function usePageClock(): PageClock {
  const clock: PageClock = {
    now: 0,
    visibility: 'visible',
    advance(ms: number) {
      for (let i = 0; i < ms; i++) {
        clock.now += 1
        vi.advanceTimersByTime(1)
      }
    },
  }
  beforeEach(() => {
    clock.now = 0
    clock.visibility = 'visible'
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => clock.visibility)
  })
  afterEach(() => {
    vi.useRealTimers()
  })
  return clock
}
