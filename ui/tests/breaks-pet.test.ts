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
