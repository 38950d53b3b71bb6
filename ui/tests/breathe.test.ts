// The breathing pacer: the same eased curve as the pet-breathe keyframes, painted only when the
// drawn box changes by a pixel.
import { describe, expect, it, vi } from 'vitest'
import {
  BREATH_PERIOD_MS,
  breathProgress,
  easeInOut,
  planBreath,
  startBreathPacer,
  type BreathStep,
} from '../src/lib/breathe'
import { usePageClock } from './support/page-clock'

function stepAt(plan: BreathStep[], t: number): BreathStep {
  let s = plan[0]
  for (const step of plan) if (step.t <= t) s = step
  return s
}

describe('ease-in-out curve', () => {
  it.each([
    [0, 0],
    [0.5, 0.5],
    [1, 1],
    [0.25, 0.129],
    [0.75, 0.871],
  ])('at %f is %f', (x, y) => {
    expect(easeInOut.at(x)).toBeCloseTo(y, 3)
  })

  it('timeOf inverts at', () => {
    for (const y of [0.01, 0.2, 0.5, 0.77, 0.99])
      expect(easeInOut.at(easeInOut.timeOf(y))).toBeCloseTo(y, 6)
  })
})

describe('breath plan', () => {
  it.each([
    { name: 'otter at scale 1', w: 143, h: 138.6 },
    { name: 'capybara at scale 1.5', w: 247.5, h: 198 },
    { name: 'cat at scale 0.5', w: 71.5, h: 66 },
    { name: 'otter at scale 1 on a 2x screen', w: 286, h: 277.2 },
  ])('$name: never more than half a pixel from the designed curve, few paints', ({ w, h }) => {
    const plan = planBreath(w, h)
    const ampY = 0.035 * h
    const ampX = (0.015 * w) / 2
    // The sideways pixel changes with the nearest upward step: off its own curve by at most half
    // a pixel plus half of an upward step's share of it.
    const sideways = 0.5 + ampX / (2 * ampY)
    for (let t = 0; t < BREATH_PERIOD_MS; t += 0.5) {
      const p = breathProgress(t)
      const s = stepAt(plan, t)
      expect(Math.abs((s.sy - 1) * h - p * ampY)).toBeLessThanOrEqual(0.5 + 1e-6)
      expect(Math.abs(((s.sx - 1) * w) / 2 - p * ampX)).toBeLessThanOrEqual(sideways + 1e-6)
    }
    // one state per half-pixel crossing of the upward growth, up and down; the sideways growth
    // changes only together with it
    expect(plan.length).toBeLessThanOrEqual(2 * Math.round(ampY) + 1)
    const sidewaysChanges = plan
      .slice(1)
      .map((s, i) => [plan[i], s])
      .filter(([before, after]) => after.sx !== before.sx)
    for (const [before, after] of sidewaysChanges) expect(after.sy).not.toBe(before.sy)
    expect(sidewaysChanges).toHaveLength(2 * Math.round(ampX))
    expect(plan[0]).toEqual({ t: 0, sx: 1, sy: 1 })
    // the peak state is reached around the middle of the cycle
    const peak = stepAt(plan, BREATH_PERIOD_MS / 2)
    expect(peak.sy).toBeCloseTo(1 + Math.min(Math.round(ampY), ampY) / h, 9)
  })

  it('reaches the designed peak within half a pixel for a large box', () => {
    const plan = planBreath(1000, 1000)
    const peak = stepAt(plan, BREATH_PERIOD_MS / 2)
    expect(Math.abs(peak.sx - 1.015) * 500).toBeLessThanOrEqual(0.5)
    expect(Math.abs(peak.sy - 1.035) * 1000).toBeLessThanOrEqual(0.5)
  })

  it('a box too small to show a pixel of breath never changes', () => {
    expect(planBreath(10, 10)).toEqual([{ t: 0, sx: 1, sy: 1 }])
  })
})

describe('pacer', () => {
  const clock = usePageClock()

  it('paints each planned state once per cycle, at its time', () => {
    const applied: [number, number, number][] = []
    const stop = startBreathPacer({
      size: () => ({ width: 143, height: 138.6 }),
      apply: (sx, sy) => applied.push([clock.now, sx, sy]),
      now: () => clock.now,
    })
    clock.advance(2 * BREATH_PERIOD_MS)
    stop()
    const plan = planBreath(143, 138.6)
    // the first state is painted at start, then every change of the cycle twice over two cycles
    const last = plan[plan.length - 1]
    const wraps = last.sx !== 1 || last.sy !== 1 ? 1 : 0
    expect(applied.length).toBe(1 + 2 * (plan.length - 1 + wraps))
    expect(plan.length).toBeLessThanOrEqual(14)
    for (const [t, sx, sy] of applied) {
      const s = stepAt(plan, t % BREATH_PERIOD_MS)
      expect([sx, sy]).toEqual([s.sx, s.sy])
      // painted no more than 1 ms after the state begins
      expect((t % BREATH_PERIOD_MS) - s.t).toBeLessThanOrEqual(1)
    }
    expect(vi.getTimerCount()).toBe(0)
  })

  it('stops while the page is hidden and resumes in phase', () => {
    const applied: number[] = []
    const stop = startBreathPacer({
      size: () => ({ width: 143, height: 138.6 }),
      apply: () => applied.push(clock.now),
      now: () => clock.now,
    })
    clock.visibility = 'hidden'
    document.dispatchEvent(new Event('visibilitychange'))
    const before = applied.length
    clock.advance(5000)
    expect(applied.length).toBe(before)
    expect(vi.getTimerCount()).toBe(0)
    clock.visibility = 'visible'
    document.dispatchEvent(new Event('visibilitychange'))
    clock.advance(100)
    // resumed at t = 5000 → phase 1800 ms, in the falling half near the peak
    const plan = planBreath(143, 138.6)
    expect(applied.length).toBeGreaterThan(before)
    stop()
    expect(stepAt(plan, 1800).sy).toBeGreaterThan(1)
  })

  it('replans when the drawn size changes', () => {
    let size = { width: 143, height: 138.6 }
    const applied: number[] = []
    const stop = startBreathPacer({
      size: () => size,
      apply: (_x, sy) => applied.push(sy),
      now: () => clock.now,
    })
    clock.advance(1600)
    size = { width: 286, height: 277.2 }
    clock.advance(1600)
    stop()
    const amp = 0.035 * 138.6
    expect(Math.max(...applied)).toBeCloseTo(1 + Math.min(Math.round(amp), amp) / 138.6, 9)
    // the larger box shows more distinct states on its way down
    expect(applied.filter((v) => v > 1).length).toBeGreaterThan(planBreath(143, 138.6).length / 2)
  })
})
