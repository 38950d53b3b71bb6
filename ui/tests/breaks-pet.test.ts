// The pet window and the break features: the long break's bubble and badge.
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

let wrapper: VueWrapper | null = null

function settings(change: (s: Settings) => void = () => {}): Settings {
  const s = defaultSettings()
  change(s)
  return s
}

async function mountPet(opts: { core?: Settings; pomodoro?: unknown; language?: string } = {}) {
  fake.answer('get_settings', opts.core ?? settings())
  fake.answer(
    'get_pomodoro_state',
    opts.pomodoro ?? { phase: 'idle', remaining_secs: 0, running: false, long_break: false },
  )
  fake.answer('shell:app.default_window_icon', null)
  fake.answer('get_language', { system: opts.language ?? 'zh-CN' })
  wrapper = mount(PetView, { attachTo: document.body })
  await flushPromises()
  return wrapper
}

async function settle() {
  await flushPromises()
  await flushPromises()
}

const w = () => wrapper!

beforeEach(() => {
  fake.resetFake()
  chimes.length = 0
  setActivePinia(createPinia())
  vi.useFakeTimers({
    toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'],
  })
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.useRealTimers()
})

describe('long break', () => {
  const core = settings((s) => {
    s.pomodoro.long_break_every = 4
    s.pomodoro.long_break_minutes = 20
  })

  it.each([
    {
      language: 'zh-CN',
      long: false,
      bubble: '工作结束，休息 5 分钟',
      badge: '05:00',
      done: '休息结束',
    },
    {
      language: 'zh-CN',
      long: true,
      bubble: '连续专注好几轮啦，长休息 20 分钟',
      badge: '长休20:00',
      done: '长休息结束',
    },
    {
      language: 'en',
      long: true,
      bubble: 'Great run! Take a long break: 20 min',
      badge: 'Long20:00',
      done: "Long break's over",
    },
  ])(
    '$language, long_break $long: the bubble says which break, the badge too',
    async ({ language, long, bubble, badge, done }) => {
      await mountPet({ core, language })
      fake.emit('pomodoro-finished', { phase: 'work', long_break: long })
      await settle()
      expect(chimes).toEqual(['reminder'])
      expect(w().find('.bubble .text').text()).toBe(bubble)
      await w().find('.bubble .btn').trigger('click')
      await settle()
      expect(w().find('.pomo-bubble').text().replace(/\s/g, '')).toBe(badge)
      fake.emit('pomodoro-tick', { phase: 'break', remaining_secs: 1000, long_break: long })
      await settle()
      expect(w().find('.badge-note').exists()).toBe(long)
      fake.emit('pomodoro-finished', { phase: 'break', long_break: long })
      await settle()
      expect(w().find('.bubble .text').text()).toBe(done)
    },
  )

  it('a long break running at start shows its mark; a work phase never does', async () => {
    await mountPet({
      core,
      pomodoro: { phase: 'break', remaining_secs: 600, running: true, long_break: true },
    })
    expect(w().find('.badge-note').text()).toBe('长休')
    fake.emit('pomodoro-tick', { phase: 'work', remaining_secs: 1500, long_break: true })
    await settle()
    expect(w().find('.badge-note').exists()).toBe(false)
  })
})

describe('pausing the reminders', () => {
  // 14:30 on the local wall clock, whatever the machine's time zone.
  const at1430 = new Date(2025, 0, 8, 14, 30).getTime() / 1000
  const pausedUntil1430 = { paused: true, until: at1430, until_tomorrow: false }
  const pausedTomorrow = { paused: true, until: null, until_tomorrow: true }
  const notPaused = { paused: false, until: null, until_tomorrow: false }

  async function popup() {
    fake.menus.length = 0
    w()
      .find('.pet-anim')
      .element.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }))
    await settle()
    return fake.menus.map((m) => m.items.map((i) => i.text))
  }

  it('the pet menu pauses; the answer shows the quiet mark, and the menu then offers resume', async () => {
    fake.answer('pause_reminders', pausedUntil1430)
    fake.answer('resume_reminders', notPaused)
    await mountPet()
    expect(w().find('.pomo-bubble').exists()).toBe(false)
    await popup()
    await fake.pickMenuItem('ctx-pause-1h')
    await settle()
    expect(fake.sent('pause_reminders').map((c) => c.args)).toEqual([{ length: '1h' }])
    const badge = w().find('.pomo-bubble')
    expect(badge.text()).toBe('免打扰')
    expect(badge.classes()).toContain('pause-only')
    expect(badge.attributes('title')).toBe('提醒已暂停到 14:30')
    expect(await popup()).toEqual([
      ['打开设置', '恢复提醒（暂停到 14:30）', '隐藏宠物（菜单栏/Dock 图标可唤回）', '退出Tovika'],
    ])
    await fake.pickMenuItem('ctx-resume')
    await settle()
    expect(fake.sent('resume_reminders')).toHaveLength(1)
    expect(w().find('.pomo-bubble').exists()).toBe(false)
  })

  it.each([
    { length: '30m', id: 'pause-30m' },
    { length: '1h', id: 'pause-1h' },
    { length: 'tomorrow', id: 'pause-tomorrow' },
  ])(
    'the tray item $id asks for $length and the tray then names the end',
    async ({ length, id }) => {
      vi.resetModules()
      ;(await import('../src/lib/i18n')).setLanguage('zh-CN')
      const tray = await import('../src/lib/tray')
      fake.answer('pause_reminders', pausedTomorrow)
      await tray.initTray()
      await fake.pickMenuItem(id)
      await settle()
      expect(fake.sent('pause_reminders').map((c) => c.args)).toEqual([{ length }])
      await tray.updateTray()
      const menus = fake
        .sent('shell:tray.update')
        .map((c) => c.args.menu as { id: string; text: string }[])
      expect(menus.map((m) => m.find((i) => i.id === 'resume')?.text)).toEqual([
        '恢复提醒（暂停到明天）',
      ])
    },
  )

  it('the tray entry says the reminders are on while nothing is paused, and picking it sends nothing', async () => {
    vi.resetModules()
    ;(await import('../src/lib/i18n')).setLanguage('en')
    const tray = await import('../src/lib/tray')
    const pause = await import('../src/lib/pause')
    await tray.initTray()
    const created = fake.sent('shell:tray.new')[0].args.menu as { id: string; text: string }[]
    expect(created.find((i) => i.id === 'resume')?.text).toBe('Reminders are on')
    await fake.pickMenuItem('resume')
    await settle()
    expect(fake.sent('resume_reminders')).toEqual([])
    pause.takePause(pausedUntil1430)
    fake.answer('resume_reminders', notPaused)
    await fake.pickMenuItem('resume')
    await settle()
    expect(fake.sent('resume_reminders')).toHaveLength(1)
    expect(pause.pauseState.value.paused).toBe(false)
  })

  it('follows pause-changed: the badge beside a countdown, the tray resume entry naming the end', async () => {
    await mountPet({ pomodoro: { phase: 'work', remaining_secs: 600, running: true } })
    await settle()
    fake.calls.length = 0
    fake.emit('pause-changed', pausedTomorrow)
    await settle()
    expect(w().find('.pomo-bubble').text().replace(/\s/g, '')).toBe('免打扰10:00')
    expect(w().find('.pomo-bubble').attributes('title')).toBe('提醒已暂停到明天')
    const update = fake
      .sent('shell:tray.update')
      .map((c) => c.args.menu as { id: string; text: string }[])
    expect(update.map((menu) => menu.find((i) => i.id === 'resume')?.text)).toEqual([
      '恢复提醒（暂停到明天）',
    ])
    fake.emit('pause-changed', notPaused)
    await settle()
    expect(w().find('.pomo-bubble').text()).toBe('10:00')
    expect(fake.sent('shell:tray.update')).toHaveLength(2)
  })

  it('a paused state at start shows at once; a report it cannot read counts as not paused', async () => {
    fake.answer('get_pause', pausedUntil1430)
    await mountPet({ language: 'en' })
    expect(w().find('.pomo-bubble').text()).toBe('Muted')
    expect(w().find('.pomo-bubble').attributes('title')).toBe('Reminders paused until 14:30')
    fake.emit('pause-changed', { paused: true })
    await settle()
    expect(w().find('.pomo-bubble').exists()).toBe(false)
  })

  it('a quiet end of a phase (paused until tomorrow) moves the badge with no chime, jump or bubble', async () => {
    await mountPet({ pomodoro: { phase: 'work', remaining_secs: 3, running: true } })
    fake.emit('pomodoro-finished', { phase: 'work', long_break: false, quiet: true })
    await settle()
    expect(chimes).toEqual([])
    expect(w().find('.bubble').exists()).toBe(false)
    expect(w().find('.pet-anim').classes()).not.toContain('jump')
    expect(w().find('.pomo-bubble').text()).toBe('05:00')
    fake.emit('pomodoro-finished', { phase: 'break', long_break: false, quiet: true })
    await settle()
    expect(w().find('.bubble').exists()).toBe(false)
    expect(w().find('.pomo-bubble').exists()).toBe(false)
  })

  it('a failed pause is logged and changes nothing', async () => {
    const warn = vi.mocked(console.warn)
    fake.fail('pause_reminders', 'no core')
    await mountPet()
    await popup()
    await fake.pickMenuItem('ctx-pause-30m')
    await settle()
    expect(warn).toHaveBeenCalledWith('pause reminders failed', 'no core')
    expect(w().find('.pomo-bubble').exists()).toBe(false)
  })
})
