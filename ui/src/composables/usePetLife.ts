// The pet's own life: a blink every 3–6 s and a short walk every 20–40 s. Both wait while the
// window cannot be seen (hidden from the tray or the context menu) and while the pet is to stand
// still: no timers, no style changes; they start afresh when it shows again or may move again.
import { onScopeDispose, ref } from 'vue'
import {
  BLINK_DELAY,
  BLINK_MS,
  WALK_DELAY,
  WALK_MS,
  WALK_RANGE_PX,
  randomBetween,
} from '../lib/pet'
import { useTimer } from './useTimer'

/**
 * `scale` gives the pet's size factor at the moment a walk starts; `still` whether the pet is to
 * stand still now (call `restart` when that changes).
 */
export function usePetLife(scale: () => number, still: () => boolean = () => false) {
  const blink = ref(false)
  const walking = ref(false)
  /** Horizontal offset from the window's centre line, page pixels. */
  const offset = ref(0)
  /** 1 = drawn as designed, -1 = mirrored. */
  const facing = ref(1)

  const nextBlink = useTimer()
  const blinkEnd = useTimer()
  const nextWalk = useTimer()
  const walkEnd = useTimer()
  let listening = false

  function scheduleBlink() {
    nextBlink.start(
      () => {
        blink.value = true
        blinkEnd.start(() => {
          blink.value = false
        }, BLINK_MS)
        scheduleBlink()
      },
      randomBetween(BLINK_DELAY[0], BLINK_DELAY[1]),
    )
  }

  function scheduleWalk() {
    nextWalk.start(
      () => {
        const range = WALK_RANGE_PX * scale()
        const target = randomBetween(-range, range)
        facing.value = target < offset.value ? -1 : 1
        walking.value = true
        offset.value = target
        walkEnd.start(() => {
          walking.value = false
        }, WALK_MS)
        scheduleWalk()
      },
      randomBetween(WALK_DELAY[0], WALK_DELAY[1]),
    )
  }

  function restart() {
    for (const t of [nextBlink, blinkEnd, nextWalk, walkEnd]) t.cancel()
    blink.value = false
    walking.value = false
    if (document.visibilityState === 'hidden' || still()) return
    scheduleBlink()
    scheduleWalk()
  }

  /** Starts both loops and follows the page's visibility from now on. */
  function start() {
    if (!listening) {
      listening = true
      document.addEventListener('visibilitychange', restart)
    }
    restart()
  }

  onScopeDispose(() => {
    document.removeEventListener('visibilitychange', restart)
  })

  return { blink, walking, offset, facing, start, restart }
}
