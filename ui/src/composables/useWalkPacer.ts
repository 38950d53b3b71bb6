// The walk on the pacer of lib/walk instead of the track's CSS transition and the `pet-step`
// animation. It owns the track's transform (translateX of the offset shown now) and the breathing
// box's `translate` (the step; the breath pacer has that box's `transform`). It follows `offset`
// and `walking` as usePetLife sets them: a new offset while walking starts a walk from where the
// pet stands; the end of walking (also when the page is hidden or the pet made still) shows the
// target at once. A build with VITE_TOVIKA_BREATH=css keeps the whole walk in CSS as well, as the
// breath, so that it is the unpaced page of before for the CPU benchmark.
import { onScopeDispose, watch, type Ref } from 'vue'
import { planWalk, startWalkPacer, type WalkPacer } from '../lib/walk'

export const PACED_WALK = import.meta.env.VITE_TOVIKA_BREATH !== 'css'

export interface WalkParts {
  /** The element translated by the walk's offset. */
  track: Ref<HTMLElement | null>
  /** The element the steps raise (inside the pet's scale(1.1 × scale)). */
  bob: Ref<HTMLElement | null>
  offset: () => number
  walking: () => boolean
  scale: () => number
}

export function useWalkPacer(parts: WalkParts) {
  let pacer: WalkPacer | null = null
  let shownX = parts.offset()
  let shownY = 0

  function place(x: number, y: number) {
    const track = parts.track.value
    if (track && (x !== shownX || !track.style.transform))
      track.style.transform = `translateX(${x}px)`
    const bob = parts.bob.value
    if (bob && y !== shownY) bob.style.translate = y === 0 ? '' : `0 ${y}px`
    shownX = x
    shownY = y
  }

  /** Shows `offset` now, not raised, and stops a running walk. */
  function settle(offset: number) {
    pacer?.finish()
    pacer = null
    place(offset, 0)
  }

  function walk(to: number) {
    // An unfinished walk: the next one starts where the pet stands.
    pacer?.cancel()
    pacer = null
    place(shownX, 0)
    const plan = planWalk({
      from: shownX,
      to,
      dpr: window.devicePixelRatio || 1,
      scale: parts.scale(),
    })
    pacer = startWalkPacer(plan, (step) => place(step.x, step.y))
  }

  if (PACED_WALK) {
    // The track's first transform once it exists (the walk's offset at rest).
    watch(
      parts.track,
      (el) => {
        if (el) el.style.transform = `translateX(${shownX}px)`
      },
      { immediate: true, flush: 'post' },
    )
    watch(
      () => [parts.offset(), parts.walking()] as const,
      ([offset, walking], [before]) => {
        if (walking && offset !== before) walk(offset)
        else if (!walking) settle(offset)
      },
    )
  }

  onScopeDispose(() => {
    pacer?.cancel()
    pacer = null
  })

  /** Whether a walk is being shown now. */
  return {
    get running() {
      return pacer?.running ?? false
    },
  }
}
