// The walk's pacer: the same curves as the old track transition and pet-step animation, shown at
// most about 30 times a second and only when a whole device pixel changes.
import { describe, expect, it, vi } from 'vitest'
import {
  WALK_FRAME_MS,
  WALK_MOVE_MS,
  WALK_STEP_MS,
  WALK_STEP_RISE,
  planWalk,
  startWalkPacer,
  walkMoveProgress,
  walkStepProgress,
  type WalkStep,
} from '../src/lib/walk'
import { WALK_MS } from '../src/lib/pet'
import { usePageClock } from './support/page-clock'

const CASES = [
  { name: '64 px right at scale 1, dpr 1', from: 0, to: 64, scale: 1, dpr: 1 },
  { name: '128 px left at scale 2, dpr 2', from: 0, to: -128, scale: 2, dpr: 2 },
  { name: 'across the window at scale 2, dpr 2', from: 127.3, to: -128, scale: 2, dpr: 2 },
  {
    name: 'a fractional walk at scale 1.5, dpr 1.25',
    from: -17.37,
    to: 41.91,
    scale: 1.5,
    dpr: 1.25,
  },
  { name: 'a short walk at scale 0.5, dpr 1', from: 10.2, to: 12.9, scale: 0.5, dpr: 1 },
  { name: 'under half a device pixel', from: 3, to: 3.2, scale: 1, dpr: 1 },
  { name: 'nowhere', from: 5, to: 5, scale: 1, dpr: 2 },
]

function stepAt(plan: WalkStep[], t: number): WalkStep {
  let s = plan[0]
  for (const step of plan) if (step.t <= t) s = step
  return s
}

describe('walk curves', () => {
  it('the move eases in and out over 1.15 s', () => {
    expect(walkMoveProgress(0)).toBe(0)
    expect(walkMoveProgress(WALK_MOVE_MS / 2)).toBeCloseTo(0.5, 6)
    expect(walkMoveProgress(WALK_MOVE_MS)).toBe(1)
    expect(walkMoveProgress(WALK_MOVE_MS / 4)).toBeCloseTo(0.129, 3)
  })

  it('four steps of 0.28 s, each up at its middle and down at its end, then none', () => {
    for (let i = 0; i < 4; i++) {
      expect(walkStepProgress(i * WALK_STEP_MS)).toBe(0)
      expect(walkStepProgress(i * WALK_STEP_MS + WALK_STEP_MS / 2)).toBeCloseTo(1, 9)
      expect(walkStepProgress(i * WALK_STEP_MS + WALK_STEP_MS / 4)).toBeCloseTo(0.5, 6)
    }
    expect(walkStepProgress(4 * WALK_STEP_MS)).toBe(0)
    expect(walkStepProgress(4 * WALK_STEP_MS + 100)).toBe(0)
  })
})

describe('walk plan', () => {
  it.each(CASES)(
    '$name: few states, whole device pixels, monotonic, ends at the target',
    ({ from, to, scale, dpr }) => {
      const plan = planWalk({ from, to, scale, dpr })
      const k = 1.1 * scale * dpr
      // starts where the pet stands, not raised
      expect(plan[0]).toEqual({ t: 0, x: from, lift: 0, y: 0 })
      // ends exactly at the target, set down, within the walk (walking ends at 1.2 s)
      const last = plan[plan.length - 1]
      expect(last.x).toBe(to)
      expect(last.lift).toBe(0)
      expect(last.y).toBe(0)
      expect(last.t).toBeLessThan(WALK_MS)
      // at most ~30 states a second: a state stands for at least a frame
      expect(plan.length).toBeLessThanOrEqual(36)
      for (let i = 1; i < plan.length; i++) {
        const [a, b] = [plan[i - 1], plan[i]]
        expect(b.t - a.t).toBeGreaterThanOrEqual(WALK_FRAME_MS)
        // no state repeats the one before it
        expect(a.x === b.x && a.lift === b.lift).toBe(false)
        // the move only goes one way
        expect(Math.sign(b.x - a.x) * Math.sign(to - from)).toBeGreaterThanOrEqual(0)
      }
      // whole device pixels from where the walk started, or the target itself
      for (const s of plan.filter((s) => s.x !== to)) {
        const dx = (s.x - from) * dpr
        expect(Math.abs(dx - Math.round(dx))).toBeLessThan(1e-9)
      }
      for (const s of plan) {
        expect(Number.isInteger(s.lift)).toBe(true)
        expect(s.lift).toBeGreaterThanOrEqual(0)
        expect(Math.abs(-s.y * k - s.lift)).toBeLessThan(1e-9)
        // never above the designed 5px step
        expect(s.lift).toBeLessThanOrEqual(Math.round(WALK_STEP_RISE * k))
      }
    },
  )

  it.each(CASES.slice(0, 5))(
    '$name: follows the designed curves to within a frame and half a pixel',
    ({ from, to, scale, dpr }) => {
      const plan = planWalk({ from, to, scale, dpr })
      const k = 1.1 * scale * dpr
      for (let t = 0; t <= 1200; t += 1) {
        const s = stepAt(plan, t)
        // the state shown at t is the curve at some moment of the last frame (or two, after a peak)
        let close = false
        for (let back = 0; back <= 2 * WALK_FRAME_MS && !close; back++) {
          const u = Math.max(0, t - back)
          const x = from + (to - from) * walkMoveProgress(Math.min(u, WALK_MOVE_MS))
          const lift = walkStepProgress(u) * WALK_STEP_RISE * k
          close = Math.abs((s.x - x) * dpr) <= 0.5 + 1e-9 && Math.abs(s.lift - lift) <= 0.5 + 1e-9
        }
        expect(close, `t = ${t}`).toBe(true)
      }
    },
  )

  it('raises the pet by the designed step, scaled with the pet as the CSS translate was', () => {
    // translate: 0 -5px on the breathing box, inside scale(1.1 × scale): 5 × 1.1 × 2 × 2 = 22 device px
    const plan = planWalk({ from: 0, to: 0.0, scale: 2, dpr: 2 })
    expect(Math.max(...plan.map((s) => s.lift))).toBe(22)
    const top = plan.find((s) => s.lift === 22)!
    expect(top.y).toBeCloseTo(-5, 9)
    // the four steps: four times up to the top and back
    let peaks = 0
    for (let i = 1; i + 1 < plan.length; i++) {
      if (plan[i].lift > plan[i - 1].lift && plan[i].lift >= plan[i + 1].lift) peaks++
    }
    expect(peaks).toBe(4)
  })

  it('many fewer states than a 60 fps animation at any distance up to 64 px × scale 2 on dpr 2', () => {
    let most = 0
    for (let d = -128; d <= 128; d += 0.7)
      most = Math.max(most, planWalk({ from: 0, to: d, scale: 2, dpr: 2 }).length)
    expect(most).toBeLessThanOrEqual(36)
  })
})

describe('walk pacer', () => {
  const clock = usePageClock()

  it.each(CASES)(
    '$name: shows each planned state once, at its time, and leaves no timer',
    ({ from, to, scale, dpr }) => {
      const plan = planWalk({ from, to, scale, dpr })
      const applied: [number, WalkStep][] = []
      const pacer = startWalkPacer(
        plan,
        (s) => applied.push([clock.now, s]),
        () => clock.now,
      )
      clock.advance(1300)
      // the first state is the one already shown
      expect(applied.map(([, s]) => s)).toEqual(plan.slice(1))
      for (const [t, s] of applied) expect(t - s.t).toBeLessThanOrEqual(1)
      expect(pacer.running).toBe(false)
      expect(vi.getTimerCount()).toBe(0)
    },
  )

  it('the frames of the longest walk (128 px at scale 2, dpr 2): at most ~30 a second', () => {
    const plan = planWalk({ from: 0, to: 128, scale: 2, dpr: 2 })
    const applied: number[] = []
    startWalkPacer(
      plan,
      () => applied.push(clock.now),
      () => clock.now,
    )
    clock.advance(1300)
    expect(applied.length).toBeLessThanOrEqual(36)
    expect(applied.length).toBeGreaterThan(20)
    for (let i = 1; i < applied.length; i++)
      expect(applied[i] - applied[i - 1]).toBeGreaterThanOrEqual(WALK_FRAME_MS)
  })

  it('follows the timers when the clock does not move (a late clock never holds a state back)', () => {
    const plan = planWalk({ from: 0, to: 64, scale: 1, dpr: 1 })
    const applied: WalkStep[] = []
    startWalkPacer(
      plan,
      (s) => applied.push(s),
      () => 0,
    )
    vi.advanceTimersByTime(1300)
    expect(applied).toEqual(plan.slice(1))
    expect(vi.getTimerCount()).toBe(0)
  })

  it('skips the states a late timer has missed, straight to the one due', () => {
    const plan = planWalk({ from: 0, to: 64, scale: 1, dpr: 1 })
    const applied: WalkStep[] = []
    startWalkPacer(
      plan,
      (s) => applied.push(s),
      () => clock.now,
    )
    clock.now = 600 // the page was busy: the first timer fires at 600 ms
    vi.advanceTimersToNextTimer()
    expect(applied).toEqual([stepAt(plan, 600)])
    expect(vi.getTimerCount()).toBe(1)
  })

  it('ends at the target at once when the page is hidden, and stays there', () => {
    const plan = planWalk({ from: 0, to: -100, scale: 2, dpr: 2 })
    const applied: WalkStep[] = []
    const pacer = startWalkPacer(
      plan,
      (s) => applied.push(s),
      () => clock.now,
    )
    clock.advance(300)
    const before = applied.length
    expect(before).toBeGreaterThan(0)
    clock.visibility = 'hidden'
    document.dispatchEvent(new Event('visibilitychange'))
    expect(applied.length).toBe(before + 1)
    expect(applied.at(-1)).toEqual(plan.at(-1))
    expect(pacer.running).toBe(false)
    expect(vi.getTimerCount()).toBe(0)
    clock.visibility = 'visible'
    document.dispatchEvent(new Event('visibilitychange'))
    clock.advance(1000)
    expect(applied.length).toBe(before + 1)
  })

  it('a walk started while the page is hidden is at its target at once', () => {
    clock.visibility = 'hidden'
    const plan = planWalk({ from: 0, to: 30, scale: 1, dpr: 1 })
    const applied: WalkStep[] = []
    startWalkPacer(
      plan,
      (s) => applied.push(s),
      () => clock.now,
    )
    expect(applied).toEqual([plan.at(-1)])
    expect(vi.getTimerCount()).toBe(0)
  })

  it('finish shows the target once; cancel stops where it is; neither leaves a timer', () => {
    const plan = planWalk({ from: 0, to: 50, scale: 1, dpr: 1 })
    const applied: WalkStep[] = []
    const a = startWalkPacer(
      plan,
      (s) => applied.push(s),
      () => clock.now,
    )
    clock.advance(200)
    a.finish()
    a.finish()
    expect(applied.at(-1)).toEqual(plan.at(-1))
    expect(applied.filter((s) => s === plan.at(-1))).toHaveLength(1)
    expect(vi.getTimerCount()).toBe(0)

    applied.length = 0
    clock.now = 0
    const b = startWalkPacer(
      plan,
      (s) => applied.push(s),
      () => clock.now,
    )
    clock.advance(200)
    const shown = applied.length
    b.cancel()
    clock.advance(1000)
    expect(applied).toHaveLength(shown)
    expect(applied.at(-1)!.x).not.toBe(50)
    expect(vi.getTimerCount()).toBe(0)
  })
})
