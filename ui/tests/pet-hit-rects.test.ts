// The pet window's hit rectangles: what they cover and when they are sent, on a fake clock with a
// stand-in layout (the test DOM has none): the window 320 × 360, the character's box 143 × 132 at
// the bottom centre moved by the walk's translation, the badge above it, the bubble near the top.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import * as fake from './support/fake-ipc'

vi.mock('../src/ipc', () => import('./support/fake-ipc'))
vi.mock('../src/lib/chime', () => ({ playChime: () => {} }))

import PetView from '../src/views/PetView.vue'
import { HIT_GRID } from '../src/composables/usePetHitRects'
import { defaultSettings } from '../src/lib/settings'

interface Rect {
  x: number
  y: number
  width: number
  height: number
}

let wrapper: VueWrapper | null = null
/** Layout reads so far (the cost the page pays). */
let reads = 0
/** The bubble's height: its text wraps onto more lines. */
let bubbleHeight = 96

/** The track's translation as the layout has it now (the walk's transition, settled at once). */
function trackX(el: Element): number {
  const track = el.closest('.pet-track') as HTMLElement | null
  const m = track?.style.transform.match(/translateX\((-?[\d.]+)px\)/)
  return m ? Number(m[1]) : 0
}

function box(x: number, y: number, width: number, height: number): DOMRect {
  return {
    x,
    y,
    left: x,
    top: y,
    width,
    height,
    right: x + width,
    bottom: y + height,
    toJSON: () => ({}),
  } as DOMRect
}

const CHARACTER = { left: 160 - 71.5, top: 360 - 24 - 132, width: 143, height: 132 }
const BADGE = { left: 160 - 28, top: 160, width: 56, height: 26 }
const BUBBLE = { left: 37, top: 30, width: 246 }

function layout(this: HTMLElement): DOMRect {
  reads++
  const c = this.classList
  if (c.contains('pet-page')) return box(0, 0, 320, 360)
  if (c.contains('pet-track')) return box(trackX(this), 0, 320, 360)
  if (c.contains('pet-anim'))
    return box(CHARACTER.left + trackX(this), CHARACTER.top, CHARACTER.width, CHARACTER.height)
  if (c.contains('pomo-bubble'))
    return box(BADGE.left + trackX(this), BADGE.top, BADGE.width, BADGE.height)
  if (c.contains('bubble-slot')) return box(BUBBLE.left, BUBBLE.top, BUBBLE.width, bubbleHeight)
  return box(0, 0, 0, 0)
}

const sets = () => fake.sent('shell:window.set_hit_rects').map((c) => c.args.rects as Rect[])
const last = () => sets().at(-1)!

function covers(rects: Rect[], left: number, top: number, width: number, height: number): boolean {
  return rects.some(
    (r) =>
      r.x <= left && r.y <= top && r.x + r.width >= left + width && r.y + r.height >= top + height,
  )
}

async function settle() {
  await flushPromises()
  await flushPromises()
}

async function mountPet(pomodoro: unknown = { phase: 'idle', remaining_secs: 0, running: false }) {
  fake.answer('get_settings', defaultSettings())
  fake.answer('get_pomodoro_state', pomodoro)
  fake.answer('shell:app.default_window_icon', null)
  wrapper = mount(PetView, { attachTo: document.body })
  await settle()
}

beforeEach(() => {
  fake.resetFake()
  reads = 0
  bubbleHeight = 96
  setActivePinia(createPinia())
  vi.useFakeTimers({
    toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'],
  })
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(layout)
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('hit rectangles', () => {
  it('cover the character with its breath, on the grid inside the window, sent once while it only breathes and blinks', async () => {
    vi.spyOn(Math, 'random').mockReturnValue(0.5) // first walk at 30 s
    await mountPet()
    expect(sets()).toHaveLength(1)
    const rects = last()
    expect(rects).toHaveLength(1)
    // the box, the whiskers beside it and the breath and a step above it
    const k = 1.1
    expect(
      covers(
        rects,
        CHARACTER.left - 10 * k,
        CHARACTER.top - 0.035 * 132 - 5 * k,
        CHARACTER.width + 20 * k,
        CHARACTER.height,
      ),
    ).toBe(true)
    for (const r of rects) {
      for (const v of [r.x, r.y, r.width]) expect(v % HIT_GRID).toBe(0)
      expect(r.x).toBeGreaterThanOrEqual(0)
      expect(r.y + r.height).toBeLessThanOrEqual(360)
    }
    // the transparent corners and most of the window are left to what is below
    expect(covers(rects, 0, 0, 1, 1)).toBe(false)
    expect(covers(rects, 0, 200, 1, 1)).toBe(false)
    expect(rects[0].width * rects[0].height).toBeLessThan((320 * 360) / 3)

    // 29 s of blinks and breaths: no new set and no layout read at all
    const before = reads
    vi.advanceTimersByTime(29000)
    await settle()
    expect(sets()).toHaveLength(1)
    expect(reads).toBe(before)
  })

  it('follow a walk: its whole stretch while it runs, then the place it reached; a jump while it lasts', async () => {
    const random = vi.spyOn(Math, 'random').mockReturnValue(0) // walk at 20 s to −64
    await mountPet()
    const home = last()
    vi.advanceTimersByTime(20000)
    await settle()
    random.mockReturnValue(0.5)
    expect(sets()).toHaveLength(2)
    // from 0 to −64: both ends covered
    expect(
      covers(last(), CHARACTER.left - 64, CHARACTER.top, CHARACTER.width + 64, CHARACTER.height),
    ).toBe(true)
    vi.advanceTimersByTime(1200)
    await settle()
    expect(sets()).toHaveLength(3)
    const there = last()
    expect(
      covers(there, CHARACTER.left - 64, CHARACTER.top, CHARACTER.width, CHARACTER.height),
    ).toBe(true)
    expect(covers(there, CHARACTER.left + CHARACTER.width - 8, CHARACTER.top + 40, 1, 1)).toBe(
      false,
    )
    expect(there).not.toEqual(home)

    // a bubble makes it jump: the jump's height is covered while it lasts, then no more
    fake.emit('reminder-fired', { kind: 'stretch', text: '起来活动一下吧～', count_today: 0 })
    await settle()
    const jumping = last()
    expect(jumping[0].y).toBeLessThanOrEqual(there[0].y - 24)
    expect(jumping[0].y + jumping[0].height).toBe(there[0].y + there[0].height)
    vi.advanceTimersByTime(700)
    await settle()
    expect(last()[0]).toEqual(there[0])
    expect(last()).toHaveLength(2) // and the bubble
  })

  it('cover the countdown badge, and the bubble with its buttons instead of it; a countdown tick sends nothing', async () => {
    vi.spyOn(Math, 'random').mockReturnValue(0.5)
    await mountPet({ phase: 'work', remaining_secs: 1500, running: true })
    expect(wrapper!.find('.pomo-bubble').exists()).toBe(true)
    expect(covers(last(), BADGE.left, BADGE.top, BADGE.width, BADGE.height)).toBe(true)
    expect(covers(last(), CHARACTER.left, CHARACTER.top, CHARACTER.width, CHARACTER.height)).toBe(
      true,
    )
    const count = sets().length
    fake.emit('pomodoro-tick', { phase: 'work', remaining_secs: 1499, running: true })
    await settle()
    expect(wrapper!.find('.pomo-bubble').text()).toBe('24:59')
    expect(sets()).toHaveLength(count)

    fake.emit('reminder-fired', { kind: 'water', text: '该喝水了～', count_today: 3 })
    await settle()
    expect(wrapper!.findAll('.bubble .btn')).toHaveLength(2)
    const withBubble = sets().at(-1)!
    // the bubble, its buttons at its foot and its tail below it
    expect(covers(withBubble, BUBBLE.left, BUBBLE.top, BUBBLE.width, bubbleHeight + 8)).toBe(true)
    expect(
      covers(withBubble, CHARACTER.left, CHARACTER.top, CHARACTER.width, CHARACTER.height),
    ).toBe(true)
    expect(withBubble.length).toBeLessThanOrEqual(3)

    // its buttons answer it: the bubble goes and the badge comes back
    await wrapper!.findAll('.bubble .btn')[1].trigger('click')
    await settle()
    vi.advanceTimersByTime(1000)
    await settle()
    expect(wrapper!.find('.bubble').exists()).toBe(false)
    expect(covers(last(), BUBBLE.left, BUBBLE.top, 1, 1)).toBe(false)
    expect(covers(last(), BADGE.left, BADGE.top, BADGE.width, BADGE.height)).toBe(true)
  })

  it('a failed set is sent again at the next change, and nothing is sent once the page is gone', async () => {
    vi.spyOn(Math, 'random').mockReturnValue(0)
    fake.fail('shell:window.set_hit_rects', 'no window')
    await mountPet()
    expect(sets()).toHaveLength(1)
    expect(console.warn).toHaveBeenCalledWith('set hit rects failed', 'no window')
    fake.answers.delete('shell:window.set_hit_rects')
    fake.emit('pomodoro-tick', { phase: 'work', remaining_secs: 60, running: true })
    await settle()
    expect(sets()).toHaveLength(2)
    wrapper!.unmount()
    wrapper = null
    vi.advanceTimersByTime(60000)
    await settle()
    expect(sets()).toHaveLength(2)
  })
})
