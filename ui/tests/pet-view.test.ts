// The pet window view on a fake clock and the fake protocol module.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import * as fake from './support/fake-ipc'

vi.mock('../src/ipc', () => import('./support/fake-ipc'))
const chimes: string[] = []
vi.mock('../src/lib/chime', () => ({
  playChime: (kind: string) => chimes.push(kind ?? 'reminder'),
}))

import PetView from '../src/views/PetView.vue'
import { defaultSettings, type Settings } from '../src/lib/settings'
import { formatCountdown, windowSize } from '../src/lib/pet'
import { useSettingsStore } from '../src/stores/settings'

let wrapper: VueWrapper | null = null
let warn: ReturnType<typeof vi.spyOn>

function settings(patch: Partial<Settings> = {}): Settings {
  return { ...defaultSettings(), ...patch }
}

async function mountPet(opts: { core?: Settings; pomodoro?: unknown } = {}) {
  fake.answer('get_settings', opts.core ?? settings())
  fake.answer(
    'get_pomodoro_state',
    opts.pomodoro ?? { phase: 'idle', remaining_secs: 0, running: false },
  )
  fake.answer('shell:app.default_window_icon', null)
  // The texts below are the Chinese ones.
  fake.answer('get_language', { system: 'zh-CN' })
  wrapper = mount(PetView, { attachTo: document.body })
  await flushPromises()
  return wrapper
}

async function settle() {
  await flushPromises()
  await flushPromises()
}

const w = () => wrapper!
const anim = () => w().find('.pet-anim')

function mouse(type: string, x: number, y: number, target: EventTarget = window, button = 0) {
  const e = new MouseEvent(type, {
    clientX: x,
    clientY: y,
    button,
    bubbles: true,
    cancelable: true,
  })
  target.dispatchEvent(e)
  return e
}

beforeEach(() => {
  fake.resetFake()
  chimes.length = 0
  setActivePinia(createPinia())
  vi.useFakeTimers({
    toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'],
  })
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.useRealTimers()
})

describe('countdown text', () => {
  it.each([
    [1500, '25:00'],
    [299, '04:59'],
    [6000, '100:00'],
    [0, '00:00'],
    [59, '00:59'],
    [60, '01:00'],
  ])('%i s → %s', (secs, text) => {
    expect(formatCountdown(secs)).toBe(text)
  })
})

describe('mounting', () => {
  it('loads, starts the tray, sizes the window, fetches the pomodoro state and subscribes', async () => {
    await mountPet({ core: settings({ theme: 'minimal' }) })
    // The language is asked for at once, beside the mounting steps.
    const order = fake.cmds().filter((c) => c !== 'get_language')
    expect(order[0]).toBe('get_settings')
    expect(order.indexOf('shell:window.set_size')).toBeLessThan(order.indexOf('get_pomodoro_state'))
    expect(order.indexOf('fake:menu_item.new')).toBeLessThan(order.indexOf('shell:window.set_size'))
    expect(fake.sent('shell:tray.new')).toHaveLength(1)
    expect(document.documentElement.getAttribute('data-theme')).toBe('minimal')
    for (const e of [
      'settings-changed',
      'reminder-fired',
      'slacking-detected',
      'pomodoro-tick',
      'pomodoro-finished',
    ]) {
      expect(fake.listenerCount(e)).toBe(1)
    }
    expect(w().find('.ch-otter').exists()).toBe(true)
    expect(w().find('.pomo-bubble').exists()).toBe(false)
  })

  it('element nesting: page > track > flip > anim > jump > breathe > character', async () => {
    await mountPet()
    const chain = w().find(
      '.pet-page > .pet-track > .pet-flip > .pet-anim > .pet-jump > .pet-breathe > .ch-otter',
    )
    expect(chain.exists()).toBe(true)
  })

  it('unmount ends the five subscriptions', async () => {
    await mountPet()
    w().unmount()
    wrapper = null
    for (const e of [
      'settings-changed',
      'reminder-fired',
      'slacking-detected',
      'pomodoro-tick',
      'pomodoro-finished',
    ]) {
      expect(fake.listenerCount(e)).toBe(0)
    }
  })

  // Each case leaves something pending at unmount; the blink, walk and breath timers always are.
  it.each([
    { name: 'the blink, the walk and the breath', setup: async () => {} },
    {
      name: 'a bubble, its auto-hide and the end of its jump',
      setup: async () => {
        fake.emit('slacking-detected', { app_name: 'x', text: 'a' })
        await settle()
      },
    },
    { name: 'a pending click', setup: async () => void (await anim().trigger('click')) },
    {
      name: 'a walk in progress',
      setup: async () => {
        vi.spyOn(Math, 'random').mockReturnValue(0)
        document.dispatchEvent(new Event('visibilitychange')) // the loops start afresh: a walk in 20 s
        vi.advanceTimersByTime(20500)
        await settle()
        expect(anim().classes()).toContain('walking')
      },
    },
    {
      name: 'the end of a drag and a press that follows the pointer',
      setup: async () => {
        mouse('mousedown', 10, 10, anim().element)
        mouse('mousemove', 30, 10)
        mouse('mouseup', 30, 10)
        mouse('mousedown', 10, 10, anim().element)
      },
    },
  ])('unmount cancels $name and acts on nothing afterwards', async ({ setup }) => {
    await mountPet()
    await setup()
    expect(vi.getTimerCount()).toBeGreaterThan(0)
    w().unmount()
    wrapper = null
    expect(vi.getTimerCount()).toBe(0)
    fake.calls.length = 0
    mouse('mousemove', 80, 80)
    mouse('mouseup', 80, 80)
    document.dispatchEvent(new Event('visibilitychange'))
    expect(vi.getTimerCount()).toBe(0)
    vi.advanceTimersByTime(60000)
    await settle()
    expect(fake.calls).toEqual([])
  })

  it('a running pomodoro at mount shows its countdown', async () => {
    await mountPet({ pomodoro: { phase: 'work', remaining_secs: 1500, running: true } })
    expect(w().find('.pomo-bubble').text()).toBe('25:00')
  })

  it('a failing pomodoro fetch leaves the page idle without a message', async () => {
    fake.answer('get_settings', settings())
    fake.fail('get_pomodoro_state')
    wrapper = mount(PetView, { attachTo: document.body })
    await flushPromises()
    expect(w().find('.pomo-bubble').exists()).toBe(false)
    expect(warn).not.toHaveBeenCalled()
  })
})

describe('window size and walk range', () => {
  it.each([
    { scale: 0.5, size: [160, 180], range: 32, anim: 'scale(0.55)' },
    { scale: 1.5, size: [480, 540], range: 96, anim: 'scale(1.65)' },
    { scale: 0, size: [320, 360], range: 64, anim: 'scale(1.1)' },
    { scale: 1, size: [320, 360], range: 64, anim: 'scale(1.1)' },
  ])(
    'pet_scale $scale → $size, walk ±$range',
    async ({ scale, size, range, anim: animTransform }) => {
      expect(windowSize(scale)).toEqual({ width: size[0], height: size[1] })
      const random = vi.spyOn(Math, 'random').mockReturnValue(0)
      await mountPet({ core: settings({ pet_scale: scale }) })
      expect(fake.sent('shell:window.set_size').map((c) => c.args)).toEqual([
        { width: size[0], height: size[1] },
      ])
      const animScale = (anim().element as HTMLElement).style.transform.match(/^scale\(([\d.]+)\)$/)
      expect(Number(animScale?.[1])).toBeCloseTo(Number(animTransform.slice(6, -1)), 9)
      // r = 0: the walk waits 20 s and goes to −W, facing left (mirrored) at once; the track sets
      // off from where it stands and is at −W when the walk's 1.2 s are over.
      vi.advanceTimersByTime(20000)
      await settle()
      const track = w().find('.pet-track').element as HTMLElement
      expect(track.style.transform).toBe('translateX(0px)')
      expect((w().find('.pet-flip').element as HTMLElement).style.transform).toBe('scaleX(-1)')
      expect(anim().classes()).toContain('walking')
      vi.advanceTimersByTime(600)
      const halfway = parseFloat(track.style.transform.replace('translateX(', ''))
      expect(halfway).toBeLessThan(0)
      expect(halfway).toBeGreaterThan(-range)
      vi.advanceTimersByTime(600)
      await settle()
      expect(track.style.transform).toBe(`translateX(${-range}px)`)
      expect(anim().classes()).not.toContain('walking')
      random.mockReturnValue(0.999999)
      // the next walk, at most 40 s later, goes right to just under +W, facing as designed
      vi.advanceTimersByTime(40000)
      await settle()
      const x = parseFloat(track.style.transform.replace('translateX(', ''))
      expect(x).toBeGreaterThan(range - 0.01)
      expect(x).toBeLessThan(range)
      expect((w().find('.pet-flip').element as HTMLElement).style.transform).toBe('scaleX(1)')
    },
  )

  it('a broadcast with a new pet_scale resizes the window; a failure is logged', async () => {
    await mountPet()
    fake.fail('shell:window.set_size', 'no window')
    fake.emit('settings-changed', settings({ pet_scale: 0.75 }))
    await settle()
    expect(fake.sent('shell:window.set_size').map((c) => c.args)).toEqual([
      { width: 320, height: 360 },
      { width: 240, height: 270 },
    ])
    expect(warn).toHaveBeenCalledWith('resize pet window failed', 'no window')
  })

  // The walk is drawn by the pacer of lib/walk: the track's transform and the breathing box's
  // translate change at most ~30 times a second, by whole device pixels, and end at the target.
  it.each([
    { scale: 1, dpr: 1 },
    { scale: 2, dpr: 2 },
  ])(
    'a walk at scale $scale on dpr $dpr: few paints, whole device pixels, one way, ends at the target',
    async ({ scale, dpr }) => {
      vi.spyOn(window, 'devicePixelRatio', 'get').mockReturnValue(dpr)
      const random = vi.spyOn(Math, 'random').mockReturnValue(0.5)
      await mountPet({ core: settings({ pet_scale: scale }) })
      const track = w().find('.pet-track').element as HTMLElement
      const bob = w().find('.pet-breathe').element as HTMLElement
      vi.advanceTimersByTime(30000 - 1)
      await settle()
      random.mockReturnValue(0.95) // to +0.9 × 64 × scale
      const target = -64 * scale + 0.95 * (128 * scale) // randomBetween(−W, W)
      const k = 1.1 * scale * dpr
      const shown = () => [track.style.transform, bob.style.translate].join(' | ')
      const states = [shown()]
      vi.advanceTimersByTime(1)
      await settle()
      expect(anim().classes()).toContain('walking')
      expect(shown()).toBe(states[0])
      for (let t = 1; t < 1300; t++) {
        vi.advanceTimersByTime(1)
        if (shown() !== states.at(-1)) states.push(shown())
      }
      await settle()
      expect(anim().classes()).not.toContain('walking')
      // the old transition and steps took ~76 frames for such a walk
      expect(states.length - 1).toBeLessThanOrEqual(36)
      expect(states.length - 1).toBeGreaterThan(10)
      const painted = states.slice(1).map((state) => state.split(' | '))
      const xs = painted.map(([transform]) =>
        Number(transform.match(/^translateX\((-?[\d.e-]+)px\)$/)![1]),
      )
      const ys = painted
        .filter(([, translate]) => translate)
        .map(([, translate]) => Number(translate.match(/^0(?:px)? (-[\d.e-]+)px$/)![1]))
      let x = 0
      for (const nx of xs) {
        expect(nx).toBeGreaterThanOrEqual(x)
        x = nx
      }
      // whole device pixels on the way, the target itself at the end
      for (const nx of xs.filter((nx) => nx !== target)) {
        expect(Math.abs(nx * dpr - Math.round(nx * dpr))).toBeLessThan(1e-9)
      }
      expect(ys.length).toBeGreaterThan(0)
      for (const y of ys) {
        expect(Math.abs(y * k - Math.round(y * k))).toBeLessThan(1e-9)
        expect(y).toBeGreaterThanOrEqual(-5 - 1e-9)
      }
      expect(track.style.transform).toBe(`translateX(${target}px)`)
      expect(bob.style.translate).toBe('')
    },
  )

  it.each([
    {
      name: 'the page is hidden',
      act: async () => {
        vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden')
        document.dispatchEvent(new Event('visibilitychange'))
      },
      timers: 1, // at most the breath pacer's wake-up
    },
    {
      name: 'the pet is made still',
      act: async () => {
        fake.emit('settings-changed', settings({ still_pet: 'on' }))
        await settle()
      },
      timers: 0,
    },
  ])(
    'a walk in progress when $name is at its target at once, with no timer of its own',
    async ({ act, timers }) => {
      const random = vi.spyOn(Math, 'random').mockReturnValue(0)
      await mountPet()
      vi.advanceTimersByTime(20000)
      await settle()
      random.mockReturnValue(0.5)
      vi.advanceTimersByTime(400)
      const track = w().find('.pet-track').element as HTMLElement
      const bob = w().find('.pet-breathe').element as HTMLElement
      expect(track.style.transform).not.toBe('translateX(-64px)')
      await act()
      expect(track.style.transform).toBe('translateX(-64px)')
      expect(bob.style.translate).toBe('')
      expect(anim().classes()).not.toContain('walking')
      expect(vi.getTimerCount()).toBeLessThanOrEqual(timers)
      const before = track.style.transform
      vi.advanceTimersByTime(2000)
      await settle()
      expect(track.style.transform).toBe(before)
    },
  )

  it('a jump during a walk leaves the walk going', async () => {
    vi.spyOn(Math, 'random').mockReturnValue(0)
    await mountPet()
    vi.advanceTimersByTime(20300)
    await settle()
    const track = w().find('.pet-track').element as HTMLElement
    const at = track.style.transform
    fake.emit('slacking-detected', { app_name: 'x', text: 'a' })
    await settle()
    expect(anim().classes()).toEqual(expect.arrayContaining(['jump', 'walking']))
    vi.advanceTimersByTime(300)
    expect(track.style.transform).not.toBe(at)
    vi.advanceTimersByTime(600)
    await settle()
    expect(track.style.transform).toBe('translateX(-64px)')
  })

  it('walking ends 1.2 s after a walk starts', async () => {
    vi.spyOn(Math, 'random').mockReturnValue(0.5)
    await mountPet()
    vi.advanceTimersByTime(30000) // 20000 + 0.5 × 20000
    await settle()
    expect(anim().classes()).toContain('walking')
    vi.advanceTimersByTime(1199)
    await settle()
    expect(anim().classes()).toContain('walking')
    vi.advanceTimersByTime(1)
    await settle()
    expect(anim().classes()).not.toContain('walking')
  })
})

describe('blinking', () => {
  it('blinks after 3–6 s for 140 ms, then again', async () => {
    vi.spyOn(Math, 'random').mockReturnValue(0.5) // 4500 ms
    await mountPet()
    vi.advanceTimersByTime(4499)
    await settle()
    expect(anim().classes()).not.toContain('blink')
    vi.advanceTimersByTime(1)
    await settle()
    expect(anim().classes()).toContain('blink')
    vi.advanceTimersByTime(140)
    await settle()
    expect(anim().classes()).not.toContain('blink')
    vi.advanceTimersByTime(4500 - 140)
    await settle()
    expect(anim().classes()).toContain('blink')
  })
})

describe('while the window is hidden', () => {
  it('neither blinks nor walks, and starts afresh when shown again', async () => {
    let visibility: DocumentVisibilityState = 'visible'
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility)
    vi.spyOn(Math, 'random').mockReturnValue(0.5) // blink after 4.5 s, walk after 30 s
    await mountPet()
    const setVisibility = async (v: DocumentVisibilityState) => {
      visibility = v
      document.dispatchEvent(new Event('visibilitychange'))
      await settle()
    }
    vi.advanceTimersByTime(4500)
    await settle()
    expect(anim().classes()).toContain('blink')
    // Hidden in the middle of a blink: the eyes open and nothing changes for a long time.
    await setVisibility('hidden')
    expect(anim().classes()).not.toContain('blink')
    const seen = new Set<string>()
    for (let t = 0; t < 120; t++) {
      vi.advanceTimersByTime(500)
      await settle()
      for (const c of anim().classes()) seen.add(c)
    }
    expect(seen.has('blink') || seen.has('walking')).toBe(false)
    expect(vi.getTimerCount()).toBeLessThanOrEqual(1) // at most the breath pacer's wake-up
    // Shown again: the loops restart with their full delays.
    await setVisibility('visible')
    vi.advanceTimersByTime(4499)
    await settle()
    expect(anim().classes()).not.toContain('blink')
    vi.advanceTimersByTime(1)
    await settle()
    expect(anim().classes()).toContain('blink')
    vi.advanceTimersByTime(30000 - 4500)
    await settle()
    expect(anim().classes()).toContain('walking')
  })
})

describe('click, double click, drag', () => {
  it.each([
    { phase: 'idle', cmd: 'start_pomodoro' },
    { phase: 'work', cmd: 'stop_pomodoro' },
    { phase: 'break', cmd: 'stop_pomodoro' },
  ])(
    'a click on a pet in $phase sends $cmd after 260 ms, then fetches the state',
    async ({ phase, cmd }) => {
      await mountPet({
        pomodoro: { phase, remaining_secs: phase === 'idle' ? 0 : 100, running: phase !== 'idle' },
      })
      fake.calls.length = 0
      fake.answer('get_pomodoro_state', { phase: 'work', remaining_secs: 1500, running: true })
      await anim().trigger('click')
      vi.advanceTimersByTime(259)
      await settle()
      expect(fake.cmds()).toEqual([])
      vi.advanceTimersByTime(1)
      await settle()
      expect(fake.cmds()).toEqual([cmd, 'get_pomodoro_state'])
      expect(w().find('.pomo-bubble').text()).toBe('25:00')
    },
  )

  it('a failing toggle is logged', async () => {
    await mountPet()
    fake.fail('start_pomodoro', 'busy')
    await anim().trigger('click')
    vi.advanceTimersByTime(260)
    await settle()
    expect(warn).toHaveBeenCalledWith('toggle pomodoro failed', 'busy')
  })

  it('a double click opens the preferences and sends no pomodoro command', async () => {
    await mountPet()
    fake.calls.length = 0
    await anim().trigger('click')
    vi.advanceTimersByTime(120)
    await anim().trigger('click')
    await anim().trigger('dblclick')
    vi.advanceTimersByTime(1000)
    await settle()
    expect(fake.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['show_window_label', { label: 'preference' }],
    ])
  })

  it.each([
    { name: 'moving 4 px is a click', dx: 4, dy: 0, drags: false },
    { name: 'moving 3,4 (5 px) starts a drag', dx: 3, dy: 4, drags: true },
    { name: 'moving 5 px starts a drag', dx: 0, dy: -5, drags: true },
  ])('$name', async ({ dx, dy, drags }) => {
    await mountPet()
    fake.calls.length = 0
    mouse('mousedown', 100, 200, anim().element)
    mouse('mousemove', 100 + dx, 200 + dy)
    mouse('mousemove', 100 + dx, 200 + dy) // a drag starts once
    mouse('mouseup', 100 + dx, 200 + dy)
    await anim().trigger('click')
    vi.advanceTimersByTime(300)
    await settle()
    expect(fake.cmds()).toEqual(
      drags ? ['shell:window.start_dragging'] : ['start_pomodoro', 'get_pomodoro_state'],
    )
  })

  it('the click after a drag is ignored only while the release is under 60 ms old', async () => {
    await mountPet()
    fake.calls.length = 0
    mouse('mousedown', 10, 10, anim().element)
    mouse('mousemove', 30, 10)
    mouse('mouseup', 30, 10)
    vi.advanceTimersByTime(59)
    await anim().trigger('click')
    vi.advanceTimersByTime(1)
    await anim().trigger('click')
    vi.advanceTimersByTime(260)
    await settle()
    expect(fake.cmds()).toEqual([
      'shell:window.start_dragging',
      'start_pomodoro',
      'get_pomodoro_state',
    ])
  })

  // The system's move loop keeps the release from the page; the shell says when the drag ended.
  it.each([
    { name: 'the shell ends a drag whose release the page never saw', released: false },
    { name: 'the shell ending a drag the page saw end changes nothing', released: true },
  ])('$name', async ({ released }) => {
    await mountPet()
    fake.calls.length = 0
    mouse('mousedown', 10, 10, anim().element)
    mouse('mousemove', 30, 10)
    if (released) mouse('mouseup', 30, 10)
    fake.emit('window-drag-ended', null)
    vi.advanceTimersByTime(60)
    // The next click: its own press and release, then the click.
    mouse('mousedown', 30, 10, anim().element)
    mouse('mouseup', 30, 10)
    await anim().trigger('click')
    vi.advanceTimersByTime(260)
    await settle()
    expect(fake.cmds()).toEqual([
      'shell:window.start_dragging',
      'start_pomodoro',
      'get_pomodoro_state',
    ])
  })

  it('a drag cancels a pending click', async () => {
    await mountPet()
    fake.calls.length = 0
    await anim().trigger('click')
    mouse('mousedown', 10, 10, anim().element)
    mouse('mousemove', 10, 20)
    vi.advanceTimersByTime(1000)
    await settle()
    expect(fake.cmds()).toEqual(['shell:window.start_dragging'])
  })

  it.each([
    { name: 'a secondary button', button: 2, onBubble: false },
    { name: 'a press on a bubble button', button: 0, onBubble: true },
  ])('$name never starts a drag', async ({ button, onBubble }) => {
    await mountPet()
    fake.emit('slacking-detected', { app_name: 'bilibili', text: '你又在摸鱼！' })
    await settle()
    fake.calls.length = 0
    const target = onBubble ? w().find('.bubble .btn').element : anim().element
    mouse('mousedown', 10, 10, target, button)
    mouse('mousemove', 50, 50)
    mouse('mouseup', 50, 50)
    await settle()
    expect(fake.sent('shell:window.start_dragging')).toEqual([])
  })
})

describe('context menu', () => {
  it.each([
    { where: 'the pet', selector: '.pet-anim' },
    { where: 'a bubble', selector: '.bubble' },
  ])('on $where pops up its items; each item acts', async ({ selector }) => {
    await mountPet()
    fake.emit('reminder-fired', { kind: 'stretch', text: '起来活动一下吧～', count_today: 0 })
    await settle()
    const e = mouse('contextmenu', 5, 5, w().find(selector).element, 2)
    await settle()
    expect(e.defaultPrevented).toBe(true)
    expect(fake.menus.map((m) => m.items)).toEqual([
      [
        { id: 'ctx-settings', text: '打开设置' },
        { id: 'ctx-pause-30m', text: '暂停提醒 30 分钟' },
        { id: 'ctx-pause-1h', text: '暂停提醒 1 小时' },
        { id: 'ctx-pause-tomorrow', text: '暂停提醒到明天' },
        { id: 'ctx-hide', text: '隐藏宠物（菜单栏/Dock 图标可唤回）' },
        { id: 'ctx-quit', text: '退出Tovika' },
      ],
    ])
    fake.calls.length = 0
    await fake.pickMenuItem('ctx-settings')
    await fake.pickMenuItem('ctx-hide')
    await fake.pickMenuItem('ctx-quit')
    await settle()
    expect(fake.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['show_window_label', { label: 'preference' }],
      ['plugin:custom-window|hide_window', {}],
      ['plugin:custom-window|set_taskbar_visibility', { visible: true }],
      ['shell:process.exit', { code: 0 }],
    ])
  })

  it('a failure is logged', async () => {
    await mountPet()
    fake.fail('shell:menu.popup', 'no pointer')
    mouse('contextmenu', 5, 5, anim().element, 2)
    await settle()
    expect(warn).toHaveBeenCalledWith('context menu failed', 'no pointer')
  })
})

interface Reaction {
  name: string
  event: string
  payload: unknown
  chime: string
  text: string
  sub: string | null
  buttons: [string, boolean][] // label, primary
  press: { index: number; sends: [string, unknown][] }[]
}

const reactions: Reaction[] = [
  {
    name: 'water reminder',
    event: 'reminder-fired',
    payload: { kind: 'water', text: '该喝水了～', count_today: 3 },
    chime: 'reminder',
    text: '该喝水了～',
    sub: '今天已喝 3 次',
    buttons: [
      ['喝了', true],
      ['10 分钟后再说', false],
    ],
    press: [
      { index: 0, sends: [['checkin_water', {}]] },
      { index: 1, sends: [['snooze_reminder', { kind: 'water', minutes: 10 }]] },
    ],
  },
  {
    name: 'stretch reminder',
    event: 'reminder-fired',
    payload: { kind: 'stretch', text: '起来活动一下吧～', count_today: 0 },
    chime: 'reminder',
    text: '起来活动一下吧～',
    sub: null,
    buttons: [
      ['好的', true],
      ['10 分钟后再说', false],
    ],
    press: [
      { index: 0, sends: [] },
      { index: 1, sends: [['snooze_reminder', { kind: 'stretch', minutes: 10 }]] },
    ],
  },
  {
    name: 'slacking',
    event: 'slacking-detected',
    payload: { app_name: 'bilibili', text: '你又在摸鱼！' },
    chime: 'slacking',
    text: '你又在摸鱼！',
    sub: '正在使用 bilibili',
    buttons: [['这就去干活', true]],
    press: [{ index: 0, sends: [] }],
  },
  {
    name: 'work finished',
    event: 'pomodoro-finished',
    payload: { phase: 'work' },
    chime: 'reminder',
    text: '工作结束，休息 5 分钟',
    sub: null,
    buttons: [['好的', true]],
    press: [{ index: 0, sends: [] }],
  },
  {
    name: 'break finished',
    event: 'pomodoro-finished',
    payload: { phase: 'break' },
    chime: 'reminder',
    text: '休息结束',
    sub: null,
    buttons: [['继续干活', true]],
    press: [{ index: 0, sends: [] }],
  },
]

describe('event reactions', () => {
  describe.each(reactions)('$name', (r) => {
    it('chimes, jumps and shows the bubble', async () => {
      await mountPet()
      fake.emit(r.event, r.payload)
      await settle()
      expect(chimes).toEqual([r.chime])
      expect(anim().classes()).toContain('jump')
      const bubble = w().find('.bubble-slot > .bubble')
      expect(bubble.find('.text').text()).toBe(r.text)
      const sub = bubble.find('.sub')
      expect(sub.exists() ? sub.text() : null).toBe(r.sub)
      const buttons = bubble.findAll('.actions > button.btn')
      expect(buttons.map((b) => [b.text(), !b.classes().includes('ghost')])).toEqual(r.buttons)
    })

    it.each(r.press)(
      'button $index sends what it should and hides the bubble',
      async ({ index, sends }) => {
        await mountPet()
        fake.emit(r.event, r.payload)
        await settle()
        fake.calls.length = 0
        await w().findAll('.bubble .btn')[index].trigger('click')
        await settle()
        expect(fake.calls.map((c) => [c.cmd, c.args])).toEqual(sends)
        expect(w().find('.bubble').exists()).toBe(false)
      },
    )

    it('no chime with sound off; the bubble and the jump still come', async () => {
      await mountPet({ core: settings({ sound_enabled: false }) })
      fake.emit(r.event, r.payload)
      await settle()
      expect(chimes).toEqual([])
      expect(w().find('.bubble').exists()).toBe(true)
      expect(anim().classes()).toContain('jump')
    })
  })

  it('a failed water check-in is logged and the bubble still closes', async () => {
    await mountPet()
    fake.fail('checkin_water', 'stats locked')
    fake.emit('reminder-fired', { kind: 'water', text: 't', count_today: 0 })
    await settle()
    await w().find('.bubble .btn').trigger('click')
    await settle()
    expect(warn).toHaveBeenCalledWith('checkin_water failed', 'stats locked')
    expect(w().find('.bubble').exists()).toBe(false)
  })

  it('the bubble hides itself after 30 s and sends nothing', async () => {
    await mountPet()
    fake.emit('reminder-fired', { kind: 'water', text: 't', count_today: 1 })
    await settle()
    fake.calls.length = 0
    vi.advanceTimersByTime(29999)
    await settle()
    expect(w().find('.bubble').exists()).toBe(true)
    vi.advanceTimersByTime(1)
    await settle()
    expect(w().find('.bubble').exists()).toBe(false)
    expect(fake.calls).toEqual([])
  })

  it('a new bubble replaces the shown one and restarts the 30 s', async () => {
    await mountPet()
    fake.emit('reminder-fired', { kind: 'water', text: 'first', count_today: 1 })
    await settle()
    vi.advanceTimersByTime(20000)
    fake.emit('slacking-detected', { app_name: 'x', text: 'second' })
    await settle()
    expect(w().findAll('.bubble')).toHaveLength(1)
    expect(w().find('.bubble .text').text()).toBe('second')
    vi.advanceTimersByTime(29999)
    await settle()
    expect(w().find('.bubble').exists()).toBe(true)
    vi.advanceTimersByTime(1)
    await settle()
    expect(w().find('.bubble').exists()).toBe(false)
  })

  it('the jump class clears 600 ms after the last bubble', async () => {
    await mountPet()
    fake.emit('slacking-detected', { app_name: 'x', text: 'a' })
    await settle()
    vi.advanceTimersByTime(400)
    fake.emit('slacking-detected', { app_name: 'x', text: 'b' })
    await settle()
    vi.advanceTimersByTime(599)
    await settle()
    expect(anim().classes()).toContain('jump')
    vi.advanceTimersByTime(1)
    await settle()
    expect(anim().classes()).not.toContain('jump')
  })
})

describe('countdown badge', () => {
  it('follows the ticks, hides while a bubble stands, shows 05:00 after a break starts', async () => {
    await mountPet({ core: settings({ pomodoro: { work_minutes: 25, break_minutes: 5 } }) })
    fake.emit('pomodoro-tick', { phase: 'work', remaining_secs: 61 })
    await settle()
    expect(w().find('.pomo-bubble').text()).toBe('01:01')
    expect((w().find('.pomo-bubble').element as HTMLElement).style.bottom).toBe('calc(110% + 6px)')
    fake.emit('pomodoro-finished', { phase: 'work' })
    await settle()
    expect(w().find('.pomo-bubble').exists()).toBe(false)
    await w().find('.bubble .btn').trigger('click')
    await settle()
    expect(w().find('.pomo-bubble').text()).toBe('05:00')
    fake.emit('pomodoro-tick', { phase: 'break', remaining_secs: 298 })
    await settle()
    expect(w().find('.pomo-bubble').text()).toBe('04:58')
    fake.emit('pomodoro-finished', { phase: 'break' })
    await settle()
    await w().find('.bubble .btn').trigger('click')
    await settle()
    expect(w().find('.pomo-bubble').exists()).toBe(false)
  })

  it('sits above the scaled pet', async () => {
    await mountPet({
      core: settings({ pet_scale: 0.5 }),
      pomodoro: { phase: 'work', remaining_secs: 10, running: true },
    })
    expect((w().find('.pomo-bubble').element as HTMLElement).style.bottom).toBe('calc(55% + 6px)')
  })
})

describe('settings broadcast', () => {
  it('replaces the record, applies the theme and redraws the character', async () => {
    await mountPet()
    const next = settings({ theme: 'minimal', character: 'capybara' })
    fake.emit('settings-changed', next)
    await settle()
    expect(useSettingsStore().settings).toEqual(next)
    expect(document.documentElement.getAttribute('data-theme')).toBe('minimal')
    expect(w().find('.ch-capy').exists()).toBe(true)
    fake.emit('settings-changed', settings({ character: 'cat' }))
    await settle()
    expect(w().find('.ch-cat').exists()).toBe(true)
    expect(document.documentElement.getAttribute('data-theme')).toBe('journal')
  })
})

describe('the still pet', () => {
  function reducedMotion(reduce: boolean) {
    vi.spyOn(window, 'matchMedia').mockImplementation(
      (query: string) =>
        ({
          matches: reduce && query.includes('prefers-reduced-motion: reduce'),
          media: query,
          addEventListener: () => {},
          removeEventListener: () => {},
        }) as unknown as MediaQueryList,
    )
  }

  // Watches the pet for a minute: which of its motions showed up, and how many timers are left.
  // It looks every 100 ms, less than a blink lasts (140 ms), so no blink falls between two looks.
  async function watchAMinute() {
    const seen = new Set<string>()
    for (let t = 0; t < 600; t++) {
      vi.advanceTimersByTime(100)
      await settle()
      for (const c of anim().classes()) seen.add(c)
    }
    return { blinked: seen.has('blink'), walked: seen.has('walking'), timers: vi.getTimerCount() }
  }

  it.each([
    { name: 'still_pet on', stillPet: 'on', reduce: false, locked: false, still: true },
    {
      name: 'system, and the system prefers reduced motion',
      stillPet: 'system',
      reduce: true,
      locked: false,
      still: true,
    },
    {
      name: 'an unknown value follows the system',
      stillPet: 'maybe',
      reduce: true,
      locked: false,
      still: true,
    },
    {
      name: 'off overrides the system',
      stillPet: 'off',
      reduce: true,
      locked: false,
      still: false,
    },
    {
      name: 'system, the system animates',
      stillPet: 'system',
      reduce: false,
      locked: false,
      still: false,
    },
    {
      name: 'a locked session stills a moving pet',
      stillPet: 'off',
      reduce: false,
      locked: true,
      still: true,
    },
  ])('$name', async ({ stillPet, reduce, locked, still }) => {
    reducedMotion(reduce)
    fake.answer('get_attention', { quiet: false, away: locked, locked })
    await mountPet({ core: settings({ still_pet: stillPet }) })
    const page = w().find('.pet-page')
    expect(page.classes('still')).toBe(still)
    expect(page.classes('paced')).toBe(!still)
    const seen = await watchAMinute()
    expect(seen).toMatchObject(
      still ? { blinked: false, walked: false, timers: 0 } : { blinked: true, walked: true },
    )
  })

  it('follows the setting as it changes, and the end of a lock', async () => {
    reducedMotion(false)
    fake.answer('get_attention', { quiet: false, away: false, locked: false })
    await mountPet()
    fake.emit('settings-changed', settings({ still_pet: 'on' }))
    await settle()
    expect(await watchAMinute()).toEqual({ blinked: false, walked: false, timers: 0 })
    fake.emit('settings-changed', settings({ still_pet: 'off' }))
    await settle()
    const moving = await watchAMinute()
    expect(moving.blinked && moving.walked).toBe(true)
    fake.emit('attention-changed', { quiet: false, away: true, locked: true })
    await settle()
    expect(await watchAMinute()).toEqual({ blinked: false, walked: false, timers: 0 })
    fake.emit('attention-changed', { quiet: false, away: false, locked: false })
    await settle()
    expect((await watchAMinute()).blinked).toBe(true)
  })
})

describe('quiet while a full-screen window is in front', () => {
  it('hides a visible pet and shows it again when quiet ends', async () => {
    fake.answer('shell:window.is_visible', true)
    await mountPet()
    fake.emit('attention-changed', { quiet: true, away: false, locked: false })
    await settle()
    expect(fake.cmds().filter((c) => /^shell:window\.(is_visible|hide|show)$/.test(c))).toEqual([
      'shell:window.is_visible',
      'shell:window.hide',
    ])
    fake.emit('attention-changed', { quiet: false, away: false, locked: false })
    await settle()
    expect(fake.sent('shell:window.show')).toHaveLength(1)
  })

  it('leaves a pet the user had hidden hidden', async () => {
    fake.answer('shell:window.is_visible', false)
    await mountPet()
    fake.emit('attention-changed', { quiet: true, away: false, locked: false })
    await settle()
    fake.emit('attention-changed', { quiet: false, away: false, locked: false })
    await settle()
    expect(fake.sent('shell:window.hide')).toHaveLength(0)
    expect(fake.sent('shell:window.show')).toHaveLength(0)
  })
})

describe('language', () => {
  const menuIn = {
    zh: [
      { id: 'ctx-settings', text: '打开设置' },
      { id: 'ctx-pause-30m', text: '暂停提醒 30 分钟' },
      { id: 'ctx-pause-1h', text: '暂停提醒 1 小时' },
      { id: 'ctx-pause-tomorrow', text: '暂停提醒到明天' },
      { id: 'ctx-hide', text: '隐藏宠物（菜单栏/Dock 图标可唤回）' },
      { id: 'ctx-quit', text: '退出Tovika' },
    ],
    en: [
      { id: 'ctx-settings', text: 'Open settings' },
      { id: 'ctx-pause-30m', text: 'Pause reminders for 30 min' },
      { id: 'ctx-pause-1h', text: 'Pause reminders for 1 hour' },
      { id: 'ctx-pause-tomorrow', text: 'Pause reminders until tomorrow' },
      { id: 'ctx-hide', text: 'Hide pet (the tray icon brings it back)' },
      { id: 'ctx-quit', text: 'Quit Tovika' },
    ],
  }
  const trayIn = {
    zh: [
      { id: 'show-preference', text: '显示设置' },
      { id: 'toggle-main', text: '显示 · 隐藏宠物' },
      { id: 'pause-30m', text: '暂停提醒 30 分钟' },
      { id: 'pause-1h', text: '暂停提醒 1 小时' },
      { id: 'pause-tomorrow', text: '暂停提醒到明天' },
      { id: 'resume', text: '提醒进行中' },
      { id: 'quit', text: '退出Tovika' },
    ],
    en: [
      { id: 'show-preference', text: 'Settings' },
      { id: 'toggle-main', text: 'Show · hide pet' },
      { id: 'pause-30m', text: 'Pause reminders for 30 min' },
      { id: 'pause-1h', text: 'Pause reminders for 1 hour' },
      { id: 'pause-tomorrow', text: 'Pause reminders until tomorrow' },
      { id: 'resume', text: 'Reminders are on' },
      { id: 'quit', text: 'Quit Tovika' },
    ],
  }
  async function popup() {
    fake.menus.length = 0
    mouse('contextmenu', 5, 5, anim().element, 2)
    await settle()
    return fake.menus.map((m) => m.items)
  }

  it('a new setting changes the pet menu, the tray and <html lang> at once', async () => {
    await mountPet()
    expect(await popup()).toEqual([menuIn.zh])
    fake.calls.length = 0
    fake.emit('settings-changed', settings({ language: 'en' }))
    await settle()
    expect(document.documentElement.lang).toBe('en')
    expect(fake.sent('get_language')).toEqual([])
    expect(fake.sent('shell:tray.update').map((c) => c.args)).toEqual([
      { id: 'tray', tooltip: 'Tovika', menu: trayIn.en },
    ])
    expect(await popup()).toEqual([menuIn.en])

    // Another change of the record leaves the language, and the tray, alone.
    fake.calls.length = 0
    fake.emit('settings-changed', settings({ language: 'en', character: 'cat' }))
    await settle()
    expect(fake.sent('shell:tray.update')).toEqual([])

    // Back to the system's language: the core is asked which that is.
    fake.emit('settings-changed', settings({ language: 'system' }))
    await settle()
    expect(fake.sent('get_language')).toHaveLength(1)
    expect(fake.sent('shell:tray.update').map((c) => c.args)).toEqual([
      { id: 'tray', tooltip: 'Tovika', menu: trayIn.zh },
    ])
    expect(await popup()).toEqual([menuIn.zh])
    expect(document.documentElement.lang).toBe('zh-CN')
  })

  it('a failed tray update is logged and tried again at the next change', async () => {
    await mountPet()
    fake.fail('shell:tray.update', 'unknown tray icon tray')
    fake.emit('settings-changed', settings({ language: 'en' }))
    await settle()
    expect(warn).toHaveBeenCalledWith('update tray failed', 'unknown tray icon tray')
    fake.answers.delete('shell:tray.update')
    fake.calls.length = 0
    fake.emit('settings-changed', settings({ language: 'zh-CN' }))
    await settle()
    expect(fake.sent('shell:tray.update').map((c) => c.args)).toEqual([
      { id: 'tray', tooltip: 'Tovika', menu: trayIn.zh },
    ])
  })

  it.each([
    {
      event: 'reminder-fired',
      payload: { kind: 'water', text: '该喝水了～', count_today: 3 },
      text: 'Time for some water!',
      sub: 'Glasses today: 3',
      buttons: ['Done!', 'In 10 min'],
    },
    {
      event: 'reminder-fired',
      payload: { kind: 'stretch', text: 'Walk to the window', count_today: 0 },
      text: 'Walk to the window',
      sub: null,
      buttons: ['OK', 'In 10 min'],
    },
    {
      event: 'slacking-detected',
      payload: { app_name: 'bilibili', text: '你又在摸鱼！' },
      text: 'Slacking again, huh?',
      sub: "You're on bilibili",
      buttons: ['On it!'],
    },
    {
      event: 'pomodoro-finished',
      payload: { phase: 'work' },
      text: 'Work done! Take 5 min off',
      sub: null,
      buttons: ['OK'],
    },
    {
      event: 'pomodoro-finished',
      payload: { phase: 'break' },
      text: "Break's over",
      sub: null,
      buttons: ['Back to it'],
    },
  ])('in English, $event shows "$text"', async ({ event, payload, text, sub, buttons }) => {
    await mountPet({ core: settings({ language: 'en' }) })
    fake.emit(event, payload)
    await settle()
    const bubble = w().find('.bubble')
    expect(bubble.find('.text').text()).toBe(text)
    expect(bubble.find('.sub').exists() ? bubble.find('.sub').text() : null).toBe(sub)
    expect(bubble.findAll('.btn').map((b) => b.text())).toEqual(buttons)
  })
})

describe('keyboard and screen reader', () => {
  function key(target: Element, k: string, init: KeyboardEventInit = {}) {
    const e = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...init })
    target.dispatchEvent(e)
    return e
  }

  it.each([
    { phase: 'idle', k: 'Enter', cmd: 'start_pomodoro', name: '水獭：开始番茄钟' },
    { phase: 'work', k: ' ', cmd: 'stop_pomodoro', name: '水獭：停止番茄钟' },
  ])(
    'the pet is a button named for what it does; "$k" in $phase sends $cmd at once',
    async ({ phase, k, cmd, name }) => {
      await mountPet({
        pomodoro: { phase, remaining_secs: phase === 'idle' ? 0 : 100, running: phase !== 'idle' },
      })
      const el = anim().element as HTMLElement
      expect([el.getAttribute('role'), el.tabIndex, el.getAttribute('aria-label')]).toEqual([
        'button',
        0,
        name,
      ])
      // A running pomodoro's countdown describes the pet.
      const described = el.getAttribute('aria-describedby')
      expect(described ? document.getElementById(described)?.textContent?.trim() : null).toBe(
        phase === 'idle' ? null : '01:40',
      )
      fake.calls.length = 0
      el.focus()
      expect(key(el, k).defaultPrevented).toBe(true)
      await settle()
      expect(fake.cmds()).toEqual([cmd, 'get_pomodoro_state'])
      // A held key repeats without toggling again; other keys and chords do nothing.
      fake.calls.length = 0
      key(el, k, { repeat: true })
      key(el, 'a')
      key(el, 'Enter', { ctrlKey: true })
      vi.advanceTimersByTime(1000)
      await settle()
      expect(fake.cmds()).toEqual([])
    },
  )

  it('reads each new bubble out in a status region and leaves the focus where it was', async () => {
    await mountPet()
    const status = w().find('[role="status"]')
    expect(status.text()).toBe('')
    const outside = document.createElement('input')
    document.body.appendChild(outside)
    outside.focus()
    fake.emit('reminder-fired', { kind: 'water', text: '该喝水了～', count_today: 3 })
    await settle()
    expect(status.text()).toBe('该喝水了～ 今天已喝 3 次')
    expect(document.activeElement).toBe(outside)
    expect(
      w()
        .findAll('.bubble .btn')
        .every((b) => b.element.tagName === 'BUTTON'),
    ).toBe(true)
    // The same words again are a new announcement: the region's text changes.
    const first = status.element.textContent
    fake.emit('reminder-fired', { kind: 'water', text: '该喝水了～', count_today: 3 })
    await settle()
    expect(status.element.textContent).not.toBe(first)
    expect(status.text()).toBe('该喝水了～ 今天已喝 3 次')
    fake.emit('pomodoro-finished', { phase: 'break' })
    await settle()
    expect(status.text()).toBe('休息结束')
    expect(document.activeElement).toBe(outside)
    outside.remove()
  })
})
