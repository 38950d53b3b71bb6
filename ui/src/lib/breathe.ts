// Breathing without a 60 fps animation.
//
// The designed breath is `pet-breathe`: 3.2 s, ease-in-out on each half, scale 1 → (1.015,
// 1.035) at 50 % → 1, about the bottom centre. On screen that is a growth of a few device
// pixels (about 5 up and 1 to each side at normal size), so almost every frame of a 60 fps
// animation repaints the same pixels. The pacer below shows the same curve but changes the
// transform only at the moments the eased curve crosses the next half-pixel boundary of the
// rendered box, each state snapped to the whole-pixel growth it stands for; the pixel or two of
// sideways growth changes together with the nearest upward step. That is about ten paints per
// cycle instead of two hundred, with the same keyframes, period and easing.

export const BREATH_PERIOD_MS = 3200
export const BREATH_PEAK_X = 1.015
export const BREATH_PEAK_Y = 1.035

/** y of a CSS cubic-bezier timing function at time fraction x. */
export function cubicBezier(p1x: number, p1y: number, p2x: number, p2y: number) {
  const coord = (u: number, a: number, b: number) =>
    3 * (1 - u) * (1 - u) * u * a + 3 * (1 - u) * u * u * b + u * u * u
  const solve = (target: number, a: number, b: number) => {
    let lo = 0
    let hi = 1
    for (let i = 0; i < 60; i++) {
      const mid = (lo + hi) / 2
      if (coord(mid, a, b) < target) lo = mid
      else hi = mid
    }
    return (lo + hi) / 2
  }
  return {
    /** Eased progress at time fraction x in [0, 1]. */
    at(x: number): number {
      if (x <= 0) return 0
      if (x >= 1) return 1
      return coord(solve(x, p1x, p2x), p1y, p2y)
    },
    /** Time fraction at which the eased progress reaches y in [0, 1]. */
    timeOf(y: number): number {
      if (y <= 0) return 0
      if (y >= 1) return 1
      return coord(solve(y, p1y, p2y), p1x, p2x)
    },
  }
}

export const easeInOut = cubicBezier(0.42, 0, 0.58, 1)

export interface BreathStep {
  /** Start of this state within the cycle, ms. */
  t: number
  sx: number
  sy: number
}

/** Eased progress of the breath (0 at rest, 1 at the peak) at time t ms of the cycle. */
export function breathProgress(t: number, period = BREATH_PERIOD_MS): number {
  const half = period / 2
  const phase = ((t % period) + period) % period
  return phase < half ? easeInOut.at(phase / half) : 1 - easeInOut.at((phase - half) / half)
}

/**
 * The states of one cycle for a box drawn `width` × `height` device pixels (before the breath).
 * Horizontal growth is split over both sides (the origin is the bottom centre).
 */
export function planBreath(width: number, height: number, period = BREATH_PERIOD_MS): BreathStep[] {
  const w = Math.max(1, width)
  const h = Math.max(1, height)
  const ampY = (BREATH_PEAK_Y - 1) * h // device pixels the top edge rises at the peak
  const ampX = ((BREATH_PEAK_X - 1) * w) / 2 // device pixels each side moves at the peak
  // The states change when the larger growth (upwards, for any box about as wide as tall)
  // crosses a half pixel. The other one is a pixel or two, far fewer crossings: it changes
  // together with the nearest step of the larger one (within half of its step) instead of
  // costing paints of its own.
  const boundaries: number[] = []
  const lead = Math.max(ampX, ampY)
  for (let k = 0.5; k < lead; k += 1) boundaries.push(k / lead)
  const half = period / 2
  const times = new Set<number>([0])
  for (const p of boundaries) {
    times.add(half * easeInOut.timeOf(p))
    times.add(half + half * easeInOut.timeOf(1 - p))
  }
  const sorted = [...times].sort((a, b) => a - b)
  const level = (p: number, amp: number) => Math.min(Math.round(p * amp), amp)
  const steps: BreathStep[] = []
  for (let i = 0; i < sorted.length; i++) {
    const start = sorted[i]
    const end = i + 1 < sorted.length ? sorted[i + 1] : period
    if (end - start < 1e-6) continue
    const p = breathProgress((start + end) / 2, period)
    const sx = 1 + (2 * level(p, ampX)) / w
    const sy = 1 + level(p, ampY) / h
    const last = steps[steps.length - 1]
    if (last && last.sx === sx && last.sy === sy) continue
    steps.push({ t: start, sx, sy })
  }
  return steps
}

export interface BreathPacerOptions {
  /** The box's drawn size in device pixels, before the breath. */
  size: () => { width: number; height: number }
  apply: (sx: number, sy: number) => void
  now?: () => number
  period?: number
}

/**
 * Runs the breath on timers. Stops while the document is hidden and resumes in phase when it is
 * shown again. Returns the function that stops it for good.
 */
export function startBreathPacer(options: BreathPacerOptions): () => void {
  const now = options.now ?? (() => performance.now())
  const period = options.period ?? BREATH_PERIOD_MS
  const origin = now()
  let timer: ReturnType<typeof setTimeout> | undefined
  let stopped = false
  let planKey = ''
  let plan: BreathStep[] = []
  let shown = ''

  const tick = () => {
    timer = undefined
    if (stopped || document.visibilityState === 'hidden') return
    const { width, height } = options.size()
    const key = `${Math.round(width * 100)}x${Math.round(height * 100)}`
    if (key !== planKey) {
      planKey = key
      plan = planBreath(width, height, period)
    }
    const phase = (now() - origin) % period
    let index = 0
    while (index + 1 < plan.length && plan[index + 1].t <= phase) index++
    const step = plan[index]
    const state = `${step.sx} ${step.sy}`
    if (state !== shown) {
      shown = state
      options.apply(step.sx, step.sy)
    }
    const next = index + 1 < plan.length ? plan[index + 1].t : period
    timer = setTimeout(tick, Math.max(1, Math.ceil(next - phase)))
  }

  const onVisibility = () => {
    if (timer !== undefined) clearTimeout(timer)
    timer = undefined
    if (document.visibilityState !== 'hidden') tick()
  }

  document.addEventListener('visibilitychange', onVisibility)
  tick()
  return () => {
    stopped = true
    if (timer !== undefined) clearTimeout(timer)
    document.removeEventListener('visibilitychange', onVisibility)
  }
}
