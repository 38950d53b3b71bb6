// Saves 300 ms (by default) after the last change of a watched record, nested members
// included. Each change cancels the pending save and schedules a new one, so a burst of edits
// saves once, with the final record.
import { watch, type WatchSource } from 'vue'
import { SAVE_DELAY_MS } from '../lib/prefs'
import { useTimer } from './useTimer'

export interface DebouncedSaveOptions {
  /** Changes count only while this is true; those before it (a load, say) schedule nothing. */
  ready: () => boolean
  /** Gets what a failed save threw or rejected with. */
  onError: (err: unknown) => void
  /** Runs after a save that succeeded. */
  onSaved?: () => void
  delay?: number
}

export function useDebouncedSave(
  source: WatchSource<unknown>,
  save: () => Promise<unknown>,
  options: DebouncedSaveOptions,
) {
  const timer = useTimer()
  const delay = options.delay ?? SAVE_DELAY_MS

  // Synchronous, so that a replacement of the record made while not ready is seen at once,
  // whatever the order of the promises around it.
  watch(
    source,
    () => {
      if (!options.ready()) return
      timer.start(() => {
        try {
          save().then(() => options.onSaved?.(), options.onError)
        } catch (err) {
          options.onError(err)
        }
      }, delay)
    },
    { deep: true, flush: 'sync' },
  )

  return {
    get pending() {
      return timer.pending
    },
  }
}
