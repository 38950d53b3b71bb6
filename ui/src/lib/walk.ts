// A walk without a 60 fps animation.
//
// The designed walk is two CSS animations: the track's `transition: transform 1.15s ease-in-out`
// from the old offset to the new one, and four steps (`pet-step`, 0.28 s each, ease-in-out on
// each half) that raise the breathing box by 5px and set it down again through the `translate`
// property, inside the pet's scale(1.1 × scale). At 60 fps that is some seventy paints per walk.
// The plan below follows the same curves but holds each state for at least WALK_FRAME_MS and
// only takes a new one when the state, snapped to whole device pixels, has changed: the track
// moves by whole device pixels from where the walk started (its last state is the target
// itself) and the step rises by whole device pixels.
import { breathProgress, easeInOut } from './breathe'

/** The track's move (the old `transition: transform 1.15s ease-in-out`). */
export const WALK_MOVE_MS = 1150
/** The steps (the old `pet-step 0.28s ease-in-out 4`, translate 0 → -5px → 0). */
export const WALK_STEP_MS = 280
export const WALK_STEPS = 4
export const WALK_STEP_RISE = 5
/** The shortest time a state is shown: at most about 30 states a second. */
export const WALK_FRAME_MS = 34

export interface WalkStep {
  /** Start of this state within the walk, ms. */
  t: number
  /** The track's offset, page pixels: from + a whole number of device pixels, or the target. */
  x: number
  /** How far the step raises the pet, whole device pixels (≥ 0). */
  lift: number
  /** The same rise as the breathing box's `translate` (y, its own pixels, ≤ 0). */
  y: number
}

export interface WalkPlanOptions {
  from: number
  to: number
  /** The screen's device pixels per page pixel. */
  dpr: number
  /** The pet's size factor (the pet is drawn at 1.1 × scale). */
  scale: number
  frameMs?: number
}

/** Eased progress of the move (0 → 1) at time t ms of the walk. */
export function walkMoveProgress(t: number): number {
  return easeInOut.at(t / WALK_MOVE_MS)
}

/** Height of the step (0 → 1 → 0 per step) at time t ms of the walk; 0 after the last step. */
export function walkStepProgress(t: number): number {
  if (t <= 0 || t >= WALK_STEPS * WALK_STEP_MS) return 0
  return breathProgress(t, WALK_STEP_MS)
}

/** How long the walk's motion lasts: the move and the steps. */
export const WALK_MOTION_MS = Math.max(WALK_MOVE_MS, WALK_STEPS * WALK_STEP_MS)

/**
 * The states of one walk, the first at t = 0 (where the pet stands, not raised) and the last the
 * target, not raised. Consecutive states differ, and are at least `frameMs` apart.
 */
export function planWalk(options: WalkPlanOptions): WalkStep[] {
  const { from, to } = options
  const dpr = options.dpr > 0 ? options.dpr : 1
  const scale = options.scale > 0 ? options.scale : 1
  const frame = Math.max(1, Math.ceil(options.frameMs ?? WALK_FRAME_MS))
  /** Device pixels per pixel of the breathing box (the pet is scaled by 1.1 × scale). */
  const k = 1.1 * scale * dpr
  const distance = (to - from) * dpr
  const endDx = Math.round(distance)
  const end = WALK_MOTION_MS

  const state = (t: number) => {
    const at = Math.min(t, end)
    return {
      dx: Math.round(distance * walkMoveProgress(at)),
      lift: Math.round(walkStepProgress(at) * WALK_STEP_RISE * k),
    }
  }
  const step = (t: number, s: { dx: number; lift: number }): WalkStep => ({
    t,
    x: s.dx === endDx ? to : from + s.dx / dpr,
    lift: s.lift,
    y: s.lift === 0 ? 0 : -s.lift / k,
  })

  let shown = state(0)
  const steps: WalkStep[] = [{ ...step(0, shown), x: from }]
  const same = (a: { dx: number; lift: number }) => a.dx === shown.dx && a.lift === shown.lift
  let last = 0
  let t = 1
  // Time is walked in whole milliseconds: the first moment the snapped state changes, held back
  // until the shown state has stood for a frame, then the state of that moment.
  while (t <= end) {
    while (t <= end && same(state(t))) t++
    if (t > end) break
    const at = Math.max(t, last + frame)
    const s = state(at)
    if (!same(s)) {
      steps.push(step(at, s))
      shown = s
      last = at
    }
    t = at + 1
  }
  // A walk of less than half a device pixel: its one change is the target itself.
  if (steps[steps.length - 1].x !== to) {
    steps.push({ t: Math.max(end, last + frame), x: to, lift: 0, y: 0 })
  }
  return steps
}

export interface WalkPacer {
  /** Shows the walk's last state now (if it is not shown) and stops. */
  finish(): void
  /** Stops where it is. */
  cancel(): void
  readonly running: boolean
}

/**
 * Shows a planned walk on timers, the first state being taken as shown already. A walk running
 * when the document becomes hidden (or hidden at the start) ends at its last state at once.
 */
export function startWalkPacer(
  plan: WalkStep[],
  apply: (step: WalkStep) => void,
  now: () => number = () => performance.now(),
): WalkPacer {
  const origin = now()
  let shown = 0
  let timer: ReturnType<typeof setTimeout> | undefined
  let running = true

  const cancel = () => {
    running = false
    if (timer !== undefined) clearTimeout(timer)
    timer = undefined
    document.removeEventListener('visibilitychange', onVisibility)
  }
  const finish = () => {
    const wasShown = shown
    shown = plan.length - 1
    cancel()
    if (wasShown !== shown) apply(plan[shown])
  }
  /** `due`: the step this timer was set for (a timer is not taken to fire early). */
  const tick = (due: number) => {
    timer = undefined
    if (!running) return
    const elapsed = Math.max(now() - origin, plan[due].t)
    let index = Math.max(shown, due)
    while (index + 1 < plan.length && plan[index + 1].t <= elapsed) index++
    if (index !== shown) {
      shown = index
      apply(plan[index])
    }
    if (index + 1 >= plan.length) {
      cancel()
      return
    }
    timer = setTimeout(() => tick(index + 1), Math.max(0, Math.ceil(plan[index + 1].t - elapsed)))
  }
  function onVisibility() {
    if (document.visibilityState === 'hidden') finish()
  }

  document.addEventListener('visibilitychange', onVisibility)
  if (document.visibilityState === 'hidden') finish()
  else tick(0)
  return {
    finish,
    cancel,
    get running() {
      return running
    },
  }
}
