// The preference rows of the long break (Pomodoro section) and of the working hours (Reminder
// section): what they show of the record, and the record they save.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import PreferenceView from '../src/views/PreferenceView.vue'
import { defaultSettings, type Settings } from '../src/lib/settings'
import { normaliseClockTime, toggleDay } from '../src/lib/breaks'

const ipc = vi.hoisted(() => {
  const state = {
    answers: new Map<string, unknown>(),
    calls: [] as { cmd: string; args: Record<string, unknown> }[],
  }
  async function invoke(cmd: string, args: Record<string, unknown> = {}) {
    const copy = JSON.parse(JSON.stringify(args ?? {}))
    state.calls.push({ cmd, args: copy })
    if (!state.answers.has(cmd)) throw `unknown command ${cmd}`
    const answer = state.answers.get(cmd)
    return typeof answer === 'function' ? await answer(copy) : answer
  }
  return { state, invoke }
})

vi.mock('../src/ipc', () => ({
  invoke: ipc.invoke,
  listen: async () => () => {},
  appWindow: { startDragging: () => ipc.invoke('shell:window.start_dragging') },
  autostart: {
    enable: () => ipc.invoke('shell:autostart.enable'),
    disable: () => ipc.invoke('shell:autostart.disable'),
    isEnabled: () => ipc.invoke('shell:autostart.is_enabled'),
  },
  openUrl: (url: string) => ipc.invoke('shell:opener.open_url', { url }),
}))

function record(change: (s: Settings) => void = () => {}): Settings {
  const s = defaultSettings()
  change(s)
  return s
}

function saves(): Settings[] {
  return ipc.state.calls
    .filter((c) => c.cmd === 'set_settings')
    .map((c) => c.args.settings as Settings)
}

async function settle() {
  for (let i = 0; i < 20; i++) await Promise.resolve()
}

async function flushSave() {
  vi.advanceTimersByTime(300)
  await settle()
}

let wrapper: VueWrapper | undefined

async function mountView(language = 'zh-CN'): Promise<VueWrapper> {
  ipc.state.answers.set('get_language', { system: language })
  const pinia = createPinia()
  setActivePinia(pinia)
  wrapper = mount(PreferenceView, { global: { plugins: [pinia] }, attachTo: document.body })
  await settle()
  return wrapper
}

async function open(w: VueWrapper, text: string) {
  const item = w.findAll('.nav-item').find((n) => n.text() === text)
  if (!item) throw new Error(`no nav item ${text}`)
  await item.trigger('click')
  await settle()
}

function rowOf(w: VueWrapper, label: string) {
  const row = w.findAll('.row').find((r) => r.find('.row-label').text() === label)
  if (!row) throw new Error(`no row ${label}`)
  return row
}

async function typeInto(el: HTMLInputElement, value: string) {
  el.value = value
  el.dispatchEvent(new Event('input'))
  el.dispatchEvent(new Event('change'))
  await settle()
}

beforeEach(() => {
  vi.useFakeTimers()
  ipc.state.calls.length = 0
  ipc.state.answers = new Map<string, unknown>([
    ['get_settings', () => record()],
    ['set_settings', null],
    ['shell:autostart.is_enabled', false],
  ])
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  vi.useRealTimers()
})

describe('long break rows', () => {
  it('with the defaults the long break is off, its field offers 4 and its length is 15', async () => {
    const w = await mountView()
    await open(w, '番茄钟')
    const row = rowOf(w, '长休息')
    expect(row.find('.switch').classes('off')).toBe(true)
    // Named by its row's label.
    const by = row.find('.switch').attributes('aria-labelledby')!
    expect(document.getElementById(by)?.textContent).toBe('长休息')
    expect(row.find('.long-every').attributes('aria-label')).toBe('长休息：每 4 个番茄钟')
    expect((row.find('.long-every').element as HTMLInputElement).value).toBe('4')
    expect(row.text()).toContain('个番茄钟')
    const length = rowOf(w, '长休息时长').find('.long-minutes')
    expect((length.element as HTMLInputElement).value).toBe('15')
    expect(length.attributes('aria-label')).toBe('长休息时长：15 分钟')
    expect(saves()).toEqual([])
  })

  it('switching on stores the count shown; off stores 0 and keeps the count for the next time', async () => {
    const w = await mountView()
    await open(w, '番茄钟')
    const row = rowOf(w, '长休息')
    await typeInto(row.find('.long-every').element as HTMLInputElement, '3')
    await flushSave()
    // Off: a count typed meanwhile is not stored.
    expect(saves()).toEqual([])

    await row.find('.switch').trigger('click')
    await flushSave()
    expect(saves().map((s) => s.pomodoro.long_break_every)).toEqual([3])

    await typeInto(row.find('.long-every').element as HTMLInputElement, '6')
    await flushSave()
    await row.find('.switch').trigger('click')
    await flushSave()
    expect(saves().map((s) => s.pomodoro.long_break_every)).toEqual([3, 6, 0])
    expect((row.find('.long-every').element as HTMLInputElement).value).toBe('6')

    await row.find('.switch').trigger('click')
    await flushSave()
    expect(saves().at(-1)).toStrictEqual(record((s) => (s.pomodoro.long_break_every = 6)))
  })

  it('shows a stored rhythm and length, and saves a new length in the whole record', async () => {
    ipc.state.answers.set('get_settings', () =>
      record((s) => {
        s.pomodoro.long_break_every = 5
        s.pomodoro.long_break_minutes = 20
      }),
    )
    const w = await mountView('en')
    await open(w, 'Pomodoro')
    const row = rowOf(w, 'Long break')
    expect(row.find('.switch').classes('off')).toBe(false)
    expect((row.find('.long-every').element as HTMLInputElement).value).toBe('5')
    expect(row.text()).toContain('after every')
    await typeInto(
      rowOf(w, 'Long break length').find('.long-minutes').element as HTMLInputElement,
      '0',
    )
    await flushSave()
    expect(saves()).toStrictEqual([
      record((s) => {
        s.pomodoro.long_break_every = 5
        s.pomodoro.long_break_minutes = 1
      }),
    ])
  })
})

describe('working hours rows', () => {
  it('show the defaults: off, Monday to Friday pressed, 09:00 to 18:00', async () => {
    const w = await mountView()
    expect(rowOf(w, '只在工作时间提醒').find('.switch').classes('off')).toBe(true)
    const days = rowOf(w, '工作日').findAll('button.day-tag')
    expect(days.map((d) => d.text())).toEqual(['一', '二', '三', '四', '五', '六', '日'])
    expect(days.map((d) => d.attributes('aria-pressed'))).toEqual([
      ...Array(5).fill('true'),
      'false',
      'false',
    ])
    expect(days[6].attributes('aria-label')).toBe('星期日')
    const times = rowOf(w, '时段').findAll('input[type="time"]')
    expect(times.map((i) => (i.element as HTMLInputElement).value)).toEqual(['09:00', '18:00'])
    expect(times.map((i) => i.attributes('aria-label'))).toEqual(['开始时间', '结束时间'])
  })

  it('saves the switch, the days in the week order and the times in the whole record', async () => {
    const w = await mountView('en')
    await rowOf(w, 'Only during working hours').find('.switch').trigger('click')
    const days = rowOf(w, 'Days').findAll('button.day-tag')
    await days[6].trigger('click') // Sunday on
    await days[0].trigger('click') // Monday off
    const [start, end] = rowOf(w, 'Hours').findAll('input[type="time"]')
    await typeInto(start.element as HTMLInputElement, '22:30')
    await typeInto(end.element as HTMLInputElement, '06:15')
    await flushSave()
    expect(saves()).toStrictEqual([
      record((s) => {
        s.schedule = {
          enabled: true,
          days: ['tue', 'wed', 'thu', 'fri', 'sun'],
          start: '22:30',
          end: '06:15',
        }
      }),
    ])
    expect(days[6].attributes('aria-pressed')).toBe('true')
  })

  it('a time that cannot be read puts the stored one back and saves nothing', async () => {
    const w = await mountView()
    const [start] = rowOf(w, '时段').findAll('input[type="time"]')
    const el = start.element as HTMLInputElement
    await typeInto(el, '25:00')
    expect(el.value).toBe('09:00')
    await flushSave()
    expect(saves()).toEqual([])
  })

  it('a record without working hours (an older core) shows the defaults and the first edit adds them', async () => {
    ipc.state.answers.set('get_settings', () => {
      const s = record() as Partial<Settings>
      delete s.schedule
      return s
    })
    const w = await mountView()
    await rowOf(w, '工作日').findAll('button.day-tag')[5].trigger('click')
    await flushSave()
    expect(saves().map((s) => s.schedule)).toEqual([
      {
        enabled: false,
        days: ['mon', 'tue', 'wed', 'thu', 'fri', 'sat'],
        start: '09:00',
        end: '18:00',
      },
    ])
  })
})

describe('quiet in calls row', () => {
  it('is on by default, sits with the quiet rows and saves a change in the whole record', async () => {
    const w = await mountView()
    const row = rowOf(w, '通话时安静')
    expect(row.find('.desc').text()).toContain('麦克风')
    expect(row.find('.switch').classes('off')).toBe(false)
    const by = row.find('.switch').attributes('aria-labelledby')!
    expect(document.getElementById(by)?.textContent).toBe('通话时安静')
    await row.find('.switch').trigger('click')
    await flushSave()
    expect(saves()).toStrictEqual([record((s) => (s.quiet_in_calls = false))])
  })

  it('a record without it (an older core) shows it on', async () => {
    ipc.state.answers.set('get_settings', () => {
      const s = record() as Partial<Settings>
      delete s.quiet_in_calls
      return s
    })
    const w = await mountView('en')
    expect(rowOf(w, 'Quiet during calls').find('.switch').classes('off')).toBe(false)
  })
})

describe('helpers', () => {
  it.each([
    ['09:00', '09:00'],
    ['9:05', '09:05'],
    ['23:59:30', '23:59'],
    [' 07:45 ', '07:45'],
    ['24:00', null],
    ['12:60', null],
    ['', null],
    ['noon', null],
    [930, null],
  ])('normaliseClockTime(%j) is %j', (given, expected) => {
    expect(normaliseClockTime(given)).toBe(expected)
  })

  it('toggleDay keeps the week order and drops unknown names', () => {
    expect(toggleDay(['fri', 'mon'], 'wed')).toEqual(['mon', 'wed', 'fri'])
    expect(toggleDay(['mon', 'holiday'], 'mon')).toEqual([])
    expect(toggleDay(undefined, 'sun')).toEqual(['sun'])
  })
})
