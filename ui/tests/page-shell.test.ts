// The page-side shell shared by both windows: settings store, window operations, quitting,
// the tray and the chime. The bridge is the fake protocol module.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { coreDefaults } from './support/default-settings'
import * as fake from './support/fake-ipc'

vi.mock('../src/ipc', () => import('./support/fake-ipc'))

import { useSettingsStore } from '../src/stores/settings'
import { applyTheme, defaultSettings } from '../src/lib/settings'
import { hidePet, quitApp, showPet, togglePet, WINDOW_LABELS } from '../src/lib/windows'

const flush = () => new Promise((r) => setTimeout(r, 0))

beforeEach(() => {
  fake.resetFake()
  setActivePinia(createPinia())
  document.documentElement.removeAttribute('data-theme')
})

describe('page defaults', () => {
  it("is the core's default record, fresh on every call", () => {
    const a = defaultSettings()
    expect(a).toEqual(coreDefaults())
    a.slacking.blacklist.push('x')
    a.away.idle_minutes = 9
    expect(defaultSettings().slacking.blacklist).toEqual(coreDefaults().slacking.blacklist)
    expect(defaultSettings().away.idle_minutes).toBe(coreDefaults().away.idle_minutes)
  })

  it('has the window labels', () => {
    expect(WINDOW_LABELS).toEqual({ MAIN: 'main', PREFERENCE: 'preference' })
  })
})

describe('settings store', () => {
  const core = { ...defaultSettings(), theme: 'minimal', character: 'cat', pet_scale: 1.5 }

  it('starts on the page defaults, not loaded, and the journal look', () => {
    const store = useSettingsStore()
    expect(store.settings).toEqual(defaultSettings())
    expect(store.loaded).toBe(false)
    expect(document.documentElement.hasAttribute('data-theme')).toBe(false)
  })

  it.each([
    { name: 'the core answers', setup: () => fake.answer('get_settings', core), want: core },
    {
      name: 'the core fails',
      setup: () => fake.fail('get_settings', 'no state'),
      want: defaultSettings(),
    },
    {
      name: 'the core answers no record',
      setup: () => fake.answer('get_settings', null),
      want: defaultSettings(),
    },
  ])('load when $name: record, loaded, theme applied', async ({ setup, want }) => {
    setup()
    const store = useSettingsStore()
    store.settings.character = 'capybara' // a stale edit is replaced either way
    await store.load()
    expect(store.settings).toEqual(want)
    expect(store.loaded).toBe(true)
    expect(document.documentElement.getAttribute('data-theme')).toBe(want.theme)
    expect(fake.cmds()).toEqual(['get_settings'])
  })

  it('save applies the theme before sending the whole record', async () => {
    let themeWhenSent: string | null = null
    fake.answer('set_settings', () => {
      themeWhenSent = document.documentElement.getAttribute('data-theme')
      return null
    })
    const store = useSettingsStore()
    store.settings.theme = 'minimal'
    store.settings.slacking.blacklist.push('游戏')
    await store.save()
    expect(themeWhenSent).toBe('minimal')
    const sentRecord = fake.sent('set_settings')[0].args.settings as ReturnType<
      typeof defaultSettings
    >
    expect(sentRecord).toEqual({
      ...defaultSettings(),
      theme: 'minimal',
      slacking: { ...defaultSettings().slacking, blacklist: ['bilibili', '抖音', '游戏'] },
    })
  })

  it('save passes a failure to the caller but keeps the theme and the edits', async () => {
    fake.fail('set_settings', 'disk full')
    const store = useSettingsStore()
    store.settings.theme = 'minimal'
    await expect(store.save()).rejects.toBe('disk full')
    expect(document.documentElement.getAttribute('data-theme')).toBe('minimal')
    expect(store.settings.theme).toBe('minimal')
  })

  it('applyTheme sets the root attribute', () => {
    applyTheme('minimal')
    expect(document.documentElement.getAttribute('data-theme')).toBe('minimal')
    applyTheme('journal')
    expect(document.documentElement.getAttribute('data-theme')).toBe('journal')
  })
})

describe('window operations', () => {
  it.each([
    {
      name: 'visible pet: hides it and turns the taskbar entry on',
      visible: true,
      want: [
        ['shell:window.is_visible', {}],
        ['plugin:custom-window|hide_window', {}],
        ['plugin:custom-window|set_taskbar_visibility', { visible: true }],
      ],
    },
    {
      name: 'hidden pet: shows "main" and turns the taskbar entry off',
      visible: false,
      want: [
        ['shell:window.is_visible', {}],
        ['show_window_label', { label: 'main' }],
        ['plugin:custom-window|set_taskbar_visibility', { visible: false }],
      ],
    },
  ])('togglePet, $name', async ({ visible, want }) => {
    fake.answer('shell:window.is_visible', visible)
    await togglePet()
    await flush()
    expect(fake.calls.map((c) => [c.cmd, c.args])).toEqual(want)
  })

  it('hidePet from the preferences window hides nothing but still shows the taskbar entry', async () => {
    fake.state.label = 'preference'
    await hidePet()
    await flush()
    expect(fake.cmds()).toEqual(['plugin:custom-window|set_taskbar_visibility'])
  })

  it('showPet and hidePet do not observe failures', async () => {
    for (const cmd of [
      'show_window_label',
      'plugin:custom-window|hide_window',
      'plugin:custom-window|set_taskbar_visibility',
    ]) {
      fake.fail(cmd)
    }
    await expect(showPet()).resolves.toBeUndefined()
    await expect(hidePet()).resolves.toBeUndefined()
    await flush()
  })

  it.each([
    { name: 'the shell exits', refuse: false, want: ['shell:process.exit'], warned: false },
    {
      name: 'the shell refuses: warns and closes the calling window',
      refuse: true,
      want: ['shell:process.exit', 'shell:window.close'],
      warned: true,
    },
  ])('quitApp when $name', async ({ refuse, want, warned }) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    if (refuse)
      fake.fail('shell:process.exit', 'shell:process.exit not allowed by the permission set')
    await quitApp()
    expect(fake.cmds()).toEqual(want)
    expect(fake.sent('shell:process.exit')[0].args).toEqual({ code: 0 })
    expect(warn.mock.calls).toEqual(
      warned
        ? [
            [
              'shell:process.exit 不可用，退化为关闭窗口',
              'shell:process.exit not allowed by the permission set',
            ],
          ]
        : [],
    )
  })
})

describe('tray', () => {
  async function freshTray() {
    vi.resetModules()
    // The texts below are the Chinese ones.
    ;(await import('../src/lib/i18n')).setLanguage('zh-CN')
    return (await import('../src/lib/tray')).initTray
  }

  it('is created once per page with its items, icon, tooltip and left-click menu', async () => {
    fake.answer('shell:app.default_window_icon', { width: 32, height: 32, rgba_base64: 'AAAA' })
    const initTray = await freshTray()
    await initTray()
    await initTray()
    const trays = fake.sent('shell:tray.new')
    expect(trays).toHaveLength(1)
    expect(trays[0].args).toEqual({
      id: 'tray',
      icon: 'default',
      tooltip: 'Tovika',
      menuOnLeftClick: true,
      menu: [
        { id: 'show-preference', text: '显示设置' },
        { id: 'toggle-main', text: '显示 · 隐藏宠物' },
        { id: 'pause-30m', text: '暂停提醒 30 分钟' },
        { id: 'pause-1h', text: '暂停提醒 1 小时' },
        { id: 'pause-tomorrow', text: '暂停提醒到明天' },
        { id: 'resume', text: '提醒进行中' },
        { id: 'quit', text: '退出Tovika' },
      ],
    })
  })

  it('leaves the icon out when the shell has none', async () => {
    fake.answer('shell:app.default_window_icon', null)
    const initTray = await freshTray()
    await initTray()
    expect(fake.sent('shell:tray.new')[0].args).not.toHaveProperty('icon')
  })

  it('a failed attempt warns and is not repeated', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    fake.fail('shell:tray.new', 'no tray host')
    const initTray = await freshTray()
    await initTray()
    fake.answers.delete('shell:tray.new')
    await initTray()
    expect(fake.sent('shell:tray.new')).toHaveLength(1)
    expect(warn).toHaveBeenCalledWith('init tray failed', 'no tray host')
  })

  it.each([
    { id: 'show-preference', want: [['show_window_label', { label: 'preference' }]] },
    { id: 'quit', want: [['shell:process.exit', { code: 0 }]] },
    {
      id: 'toggle-main',
      want: [
        ['shell:window.is_visible', {}],
        ['plugin:custom-window|hide_window', {}],
        ['plugin:custom-window|set_taskbar_visibility', { visible: true }],
      ],
    },
  ])('menu item $id', async ({ id, want }) => {
    fake.answer('shell:window.is_visible', true)
    const initTray = await freshTray()
    await initTray()
    fake.calls.length = 0
    await fake.pickMenuItem(id)
    await flush()
    expect(fake.calls.map((c) => [c.cmd, c.args])).toEqual(want)
  })
})

describe('chime', () => {
  interface Scheduled {
    type: string
    value: number
    at: number
  }

  class FakeParam {
    events: Scheduled[] = []
    value = 1
    setValueAtTime(value: number, at: number) {
      this.events.push({ type: 'set', value, at })
    }
    linearRampToValueAtTime(value: number, at: number) {
      this.events.push({ type: 'linear', value, at })
    }
    exponentialRampToValueAtTime(value: number, at: number) {
      this.events.push({ type: 'exponential', value, at })
    }
  }

  class FakeNode {
    connectedTo: unknown[] = []
    connect(node: unknown) {
      this.connectedTo.push(node)
      return node
    }
  }

  class FakeOscillator extends FakeNode {
    type = ''
    frequency = new FakeParam()
    started = NaN
    stopped = NaN
    start(at: number) {
      this.started = at
    }
    stop(at: number) {
      this.stopped = at
    }
  }

  class FakeGain extends FakeNode {
    gain = new FakeParam()
  }

  class FakeContext {
    static created = 0
    state = 'suspended'
    currentTime = 12.5
    destination = {}
    resumed = 0
    oscillators: FakeOscillator[] = []
    gains: FakeGain[] = []
    constructor() {
      FakeContext.created++
      contexts.push(this)
    }
    resume() {
      this.resumed++
      this.state = 'running'
      return Promise.resolve()
    }
    createOscillator() {
      const o = new FakeOscillator()
      this.oscillators.push(o)
      return o
    }
    createGain() {
      const g = new FakeGain()
      this.gains.push(g)
      return g
    }
  }
  let contexts: FakeContext[] = []

  async function freshChime() {
    vi.resetModules()
    return (await import('../src/lib/chime')).playChime
  }

  beforeEach(() => {
    contexts = []
    FakeContext.created = 0
    vi.stubGlobal('AudioContext', FakeContext)
  })
  afterEach(() => {
    vi.unstubAllGlobals()
  })

  it.each([
    { kind: 'reminder' as string | undefined, tones: [880, 1174.66] },
    { kind: undefined, tones: [880, 1174.66] },
    { kind: 'slacking', tones: [659.25, 523.25] },
  ])('kind $kind plays $tones on the schedule', async ({ kind, tones }) => {
    const playChime = await freshChime()
    playChime(kind)
    const ctx = contexts[0]
    expect(ctx.oscillators.map((o) => [o.type, o.frequency.value])).toEqual(
      tones.map((t) => ['sine', t]),
    )
    ctx.oscillators.forEach((osc, i) => {
      const t0 = 12.5 + i * 0.18
      const gain = ctx.gains[i]
      expect(osc.connectedTo).toEqual([gain])
      expect(gain.connectedTo).toEqual([ctx.destination])
      expect(osc.started).toBeCloseTo(t0, 9)
      expect(osc.stopped).toBeCloseTo(t0 + 0.4, 9)
      const ev = gain.gain.events
      expect(ev.map((e) => [e.type, e.value])).toEqual([
        ['set', 0],
        ['linear', 0.14],
        ['exponential', 0.001],
      ])
      expect(ev.map((e) => e.at - t0).map((d) => Math.round(d * 1000) / 1000)).toEqual([
        0, 0.02, 0.35,
      ])
    })
  })

  it('creates one context lazily, resumes it only when suspended', async () => {
    const playChime = await freshChime()
    expect(FakeContext.created).toBe(0)
    playChime('reminder')
    playChime('slacking')
    expect(FakeContext.created).toBe(1)
    expect(contexts[0].resumed).toBe(1)
    expect(contexts[0].oscillators).toHaveLength(4)
  })

  it('swallows audio failures silently', async () => {
    const warn = vi.spyOn(console, 'warn')
    vi.stubGlobal(
      'AudioContext',
      class {
        constructor() {
          throw new Error('blocked')
        }
      },
    )
    const playChime = await freshChime()
    expect(() => playChime('reminder')).not.toThrow()
    expect(warn).not.toHaveBeenCalled()
  })
})
