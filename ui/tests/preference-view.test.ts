import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import PreferenceView from '../src/views/PreferenceView.vue'
import { useSettingsStore } from '../src/stores/settings'
import { defaultSettings, type Settings } from '../src/lib/settings'
import { MAKER_URL } from '../src/lib/prefs'
import { cmakeVersion } from './support/cmake-version'

// The fake core and shell behind the ipc module. Each command answers from
// `answers` (a value, or a function of the arguments that may throw/reject).
const ipc = vi.hoisted(() => {
  const state = {
    answers: new Map<string, unknown>(),
    calls: [] as { cmd: string; args: Record<string, unknown> }[],
  }
  async function invoke(cmd: string, args: Record<string, unknown> = {}) {
    // What crosses the bridge is a plain copy taken at the call.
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

function coreRecord(change: (s: Settings) => void = () => {}): Settings {
  const s = defaultSettings()
  s.reminder.water_interval = 30
  s.slacking.blacklist = ['bilibili', '抖音']
  change(s)
  return s
}

function calls(cmd: string) {
  return ipc.state.calls.filter((c) => c.cmd === cmd)
}

/** One member of a group of a saved record, by name. */
function savedMember(record: Settings, group: string, member: string): unknown {
  return (record as unknown as Record<string, Record<string, unknown>>)[group][member]
}

function saves(): Settings[] {
  return calls('set_settings').map((c) => c.args.settings as Settings)
}

/** Lets pending promise continuations run (the timers stay fake). */
async function settle() {
  for (let i = 0; i < 20; i++) await Promise.resolve()
}

/**
 * A history of `days` days ending on Friday 2026-12-18, without counts except `counts` (by days
 * before the last: 0 is the last day).
 */
function history(days: number, counts: Record<number, [number, number, number]> = {}) {
  return Array.from({ length: days }, (_, i) => {
    const back = days - 1 - i
    const d = new Date(2026, 11, 18 - back)
    const date = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`
    const [pomodoros, water_checkins, slacking_hits] = counts[back] ?? [0, 0, 0]
    return { date, pomodoros, water_checkins, slacking_hits }
  })
}

let wrapper: VueWrapper | undefined
let warn: ReturnType<typeof vi.spyOn>

async function mountView(): Promise<VueWrapper> {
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

beforeEach(() => {
  vi.useFakeTimers()
  ipc.state.calls.length = 0
  ipc.state.answers = new Map<string, unknown>([
    ['get_settings', () => coreRecord()],
    ['set_settings', null],
    ['shell:autostart.is_enabled', false],
    ['shell:autostart.enable', null],
    ['shell:autostart.disable', null],
    ['shell:opener.open_url', null],
    ['shell:window.start_dragging', null],
    // The texts below are the Chinese ones.
    ['get_language', { system: 'zh-CN' }],
    ['get_history', (args: { days: number }) => history(args.days)],
  ])
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
  document.documentElement.removeAttribute('data-theme')
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  vi.useRealTimers()
})

describe('layout', () => {
  it('shows the title, six navigation items and selects one at a time', async () => {
    const w = await mountView()
    expect(w.find('.pref-titlebar .pref-title').text()).toBe('Tovika · 设置')
    const nav = w.findAll('.pref-nav .nav-item')
    expect(nav.map((n) => n.text())).toEqual([
      '提醒',
      '番茄钟',
      '摸鱼检测',
      '角色与主题',
      '统计',
      '关于',
    ])
    expect(nav.map((n) => n.classes('active'))).toEqual([true, false, false, false, false, false])
    await open(w, '关于')
    const after = w.findAll('.pref-nav .nav-item')
    expect(after.map((n) => n.classes('active'))).toEqual([false, false, false, false, false, true])
    expect(w.find('.pref-content .panel-head').text()).toBe('关于')
  })

  it('opens another section at its top, wherever the previous one was scrolled to', async () => {
    const w = await mountView()
    await open(w, '关于')
    const content = w.find('.pref-content').element as HTMLElement
    content.scrollTop = 400
    await open(w, '提醒')
    expect(content.scrollTop).toBe(0)
    content.scrollTop = 250
    await open(w, '关于')
    expect(content.scrollTop).toBe(0)
  })

  it('keeps the spaces around the minutes fields', async () => {
    const w = await mountView()
    const control = rowOf(w, '喝水提醒').find('.control')
    const texts = Array.from(control.element.childNodes)
      .filter((n) => n.nodeType === Node.TEXT_NODE && n.textContent !== '')
      .map((n) => n.textContent)
    expect(texts).toEqual([' 每 ', ' 分钟 '])
    expect(control.find('input.num-input').attributes()).toMatchObject({ type: 'number', min: '1' })
    expect((control.find('input.num-input').element as HTMLInputElement).value).toBe('30')
  })

  it('drags the window from the title bar only with the primary button', async () => {
    const w = await mountView()
    const bar = w.find('.pref-titlebar')
    await bar.trigger('mousedown', { button: 2, buttons: 2 })
    await bar.trigger('mousemove', { buttons: 2 })
    await bar.trigger('mousedown', { button: 0, buttons: 1 })
    await bar.trigger('mouseup', { button: 0, buttons: 0 })
    await bar.trigger('mousemove', { buttons: 0 })
    await settle()
    expect(calls('shell:window.start_dragging')).toHaveLength(0)
    await bar.trigger('mousedown', { button: 0, buttons: 1 })
    await bar.find('.pref-title').trigger('mousemove', { buttons: 1 })
    await bar.trigger('mousemove', { buttons: 1 })
    await settle()
    expect(calls('shell:window.start_dragging')).toHaveLength(1)
  })
})

describe('debounced save', () => {
  it('saves a burst of keystrokes once, 300 ms after the last', async () => {
    const w = await mountView()
    const input = rowOf(w, '提醒文案').find('input.text-input')
    for (const text of ['喝', '喝水', '喝水啦', '喝水啦～']) {
      await input.setValue(text)
      vi.advanceTimersByTime(200)
    }
    await settle()
    expect(saves()).toHaveLength(0)
    vi.advanceTimersByTime(99)
    expect(saves()).toHaveLength(0)
    vi.advanceTimersByTime(1)
    await settle()
    expect(saves()).toEqual([coreRecord((s) => (s.reminder.water_text = '喝水啦～'))])
    vi.advanceTimersByTime(5000)
    await settle()
    expect(saves()).toHaveLength(1)
  })

  it('schedules nothing before the page has loaded, nor for the load itself', async () => {
    let answer!: (s: Settings) => void
    ipc.state.answers.set('get_settings', () => new Promise<Settings>((r) => (answer = r)))
    const w = await mountView()
    const store = useSettingsStore()
    store.settings.sound_enabled = false
    await w.findAll('.switch')[0].trigger('click')
    vi.advanceTimersByTime(1000)
    await settle()
    answer(coreRecord())
    await settle()
    vi.advanceTimersByTime(1000)
    await settle()
    expect(saves()).toHaveLength(0)
    // The loaded record replaced the early edits; the first edit after it saves.
    expect(store.settings).toEqual(coreRecord())
    store.settings.sound_enabled = false
    vi.advanceTimersByTime(300)
    await settle()
    expect(saves()).toEqual([coreRecord((s) => (s.sound_enabled = false))])
  })

  it('saves once with the final record when a change is undone within 300 ms', async () => {
    const w = await mountView()
    const sw = rowOf(w, '提醒音效').find('.switch')
    expect(sw.classes('off')).toBe(false)
    await sw.trigger('click')
    expect(sw.classes('off')).toBe(true)
    vi.advanceTimersByTime(150)
    await sw.trigger('click')
    expect(sw.classes('off')).toBe(false)
    vi.advanceTimersByTime(299)
    await settle()
    expect(saves()).toHaveLength(0)
    vi.advanceTimersByTime(1)
    await settle()
    expect(saves()).toEqual([coreRecord()])
  })

  it('warns when the core refuses the record and keeps the edit', async () => {
    ipc.state.answers.set('set_settings', () => {
      throw 'invalid args `settings` for command `set_settings`'
    })
    const w = await mountView()
    await rowOf(w, '喝水提醒').find('.switch').trigger('click')
    vi.advanceTimersByTime(300)
    await settle()
    expect(saves()).toHaveLength(1)
    expect(warn).toHaveBeenCalledWith(
      'set_settings failed',
      'invalid args `settings` for command `set_settings`',
    )
    expect(useSettingsStore().settings.reminder.water_enabled).toBe(false)
  })

  it('restyles this window with the chosen theme when the save goes out', async () => {
    const w = await mountView()
    expect(document.documentElement.getAttribute('data-theme')).toBe('journal')
    await open(w, '角色与主题')
    const themeCards = w.findAll('.theme-swatch').map((s) => s.element.parentElement!)
    themeCards[1].dispatchEvent(new MouseEvent('click', { bubbles: true }))
    await settle()
    vi.advanceTimersByTime(299)
    expect(document.documentElement.getAttribute('data-theme')).toBe('journal')
    vi.advanceTimersByTime(1)
    await settle()
    expect(document.documentElement.getAttribute('data-theme')).toBe('minimal')
    expect(saves()[0].theme).toBe('minimal')
  })
})

describe('unmounting', () => {
  it("cancels a pending save and the armed button's timer", async () => {
    const w = await mountView()
    await rowOf(w, '提醒音效').find('.switch').trigger('click')
    await open(w, '关于')
    await w.find('.danger-tag').trigger('click')
    expect(vi.getTimerCount()).toBe(2)
    w.unmount()
    wrapper = undefined
    expect(vi.getTimerCount()).toBe(0)
    vi.advanceTimersByTime(10000)
    await settle()
    expect(saves()).toEqual([])
  })
})

describe('number fields', () => {
  // What a field holds (and a save sends) while typed but not committed, and
  // what the commit stores and saves next.
  it.each([
    { field: '喝水提醒', key: ['reminder', 'water_interval'], typed: '0', sent: 0, committed: 1 },
    {
      field: '起身活动提醒',
      key: ['reminder', 'stretch_interval'],
      typed: '1000',
      sent: 1000,
      committed: 999,
    },
    { field: '工作时长', key: ['pomodoro', 'work_minutes'], typed: '2.5', sent: 2.5, committed: 3 },
    { field: '休息时长', key: ['pomodoro', 'break_minutes'], typed: '', sent: '', committed: 1 },
    { field: '工作时长', key: ['pomodoro', 'work_minutes'], typed: '-4', sent: -4, committed: 1 },
    { field: '休息时长', key: ['pomodoro', 'break_minutes'], typed: '07', sent: 7, committed: 7 },
  ])(
    '$field: typed $typed sends $sent, commit stores $committed',
    async ({ field, key, typed, sent, committed }) => {
      const w = await mountView()
      if (field.startsWith('工作') || field.startsWith('休息')) await open(w, '番茄钟')
      const input = rowOf(w, field).find('input.num-input')
      const el = input.element as HTMLInputElement
      el.value = typed
      await input.trigger('input')
      vi.advanceTimersByTime(300)
      await settle()
      const [group, member] = key
      expect(savedMember(saves()[0], group, member)).toStrictEqual(sent)

      await input.trigger('change')
      expect(el.value).toBe(String(committed))
      vi.advanceTimersByTime(300)
      await settle()
      // A commit that changes nothing (typed "07" already held 7) saves nothing more.
      expect(saves()).toHaveLength(sent === committed ? 1 : 2)
      expect(savedMember(saves().at(-1)!, group, member)).toBe(committed)
    },
  )

  it('a text that is not a number commits as 1', async () => {
    const w = await mountView()
    await open(w, '番茄钟')
    const input = rowOf(w, '工作时长').find('input.num-input')
    // Whatever the input keeps of such a text, it never becomes a length.
    ;(input.element as HTMLInputElement).value = 'abc'
    await input.trigger('input')
    await input.trigger('change')
    vi.advanceTimersByTime(300)
    await settle()
    expect(saves().map((s) => s.pomodoro.work_minutes)).toEqual([1])
  })
})

describe('blacklist', () => {
  async function slacking() {
    const w = await mountView()
    await open(w, '摸鱼检测')
    return w
  }
  const tags = (w: VueWrapper) => w.findAll('.control.tags .tag').map((t) => t.text())

  it('shows each entry with a remover, then the input', async () => {
    const w = await slacking()
    expect(tags(w)).toEqual(['bilibili ×', '抖音 ×'])
    const input = w.find('.control.tags .tag-input')
    expect(input.attributes('placeholder')).toBe('＋ 添加')
    expect(input.element.previousElementSibling?.classList.contains('tag')).toBe(true)
  })

  it.each([
    { typed: 'bilibili', how: 'enter', list: ['bilibili', '抖音'] },
    { typed: '   ', how: 'blur', list: ['bilibili', '抖音'] },
    { typed: 'Bilibili', how: 'enter', list: ['bilibili', '抖音', 'Bilibili'] },
    { typed: '  steam  ', how: 'blur', list: ['bilibili', '抖音', 'steam'] },
    { typed: '抖音 ', how: 'blur', list: ['bilibili', '抖音'] },
  ])('adding $typed on $how gives $list', async ({ typed, how, list }) => {
    const w = await slacking()
    const input = w.find('.tag-input')
    await input.setValue(typed)
    let prevented: boolean | undefined
    if (how === 'enter') {
      const ev = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true })
      input.element.dispatchEvent(ev)
      prevented = ev.defaultPrevented
    } else {
      input.element.dispatchEvent(new FocusEvent('blur'))
    }
    await settle()
    // Enter is taken by the field; a blur has nothing to prevent.
    expect(prevented).toBe(how === 'enter' ? true : undefined)
    expect(useSettingsStore().settings.slacking.blacklist).toEqual(list)
    expect((input.element as HTMLInputElement).value).toBe('')
    expect(tags(w)).toEqual(list.map((e) => `${e} ×`))
  })

  it('removes by position, also among equal entries', async () => {
    ipc.state.answers.set('get_settings', () =>
      coreRecord((s) => (s.slacking.blacklist = ['a', 'b', 'a', 'c'])),
    )
    const w = await slacking()
    await w.findAll('.tag-x')[2].trigger('click')
    expect(useSettingsStore().settings.slacking.blacklist).toEqual(['a', 'b', 'c'])
    await w.findAll('.tag-x')[0].trigger('click')
    expect(useSettingsStore().settings.slacking.blacklist).toEqual(['b', 'c'])
    vi.advanceTimersByTime(300)
    await settle()
    expect(saves().map((s) => s.slacking.blacklist)).toEqual([['b', 'c']])
  })
})

describe('Wayland session line', () => {
  const line = (w: VueWrapper) =>
    w.findAll('.row').find((r) => r.find('.row-label').text() === 'Wayland 会话')

  it('says what a native Wayland session leaves off, in the slacking section only', async () => {
    ipc.state.answers.set('get_desktop_session', { native_wayland: true })
    const w = await mountView()
    expect(line(w)).toBeUndefined()
    await open(w, '摸鱼检测')
    const row = line(w)
    expect(row).toBeDefined()
    expect(row!.find('.desc').text()).toBe(
      '未找到 XWayland：角色无法保持置顶、记住位置，摸鱼检测只能识别 X11 应用',
    )
    expect(row!.find('.control').exists()).toBe(false)
    expect(calls('get_desktop_session')).toEqual([{ cmd: 'get_desktop_session', args: {} }])
  })

  it.each([
    { what: 'an X11 session', answer: { native_wayland: false } },
    { what: 'a malformed answer', answer: { native_wayland: 'yes' } },
    { what: 'a null answer', answer: null },
    { what: 'a failed call', answer: () => Promise.reject('unknown command get_desktop_session') },
  ])('shows nothing for $what', async ({ answer }) => {
    ipc.state.answers.set('get_desktop_session', answer)
    const w = await mountView()
    await open(w, '摸鱼检测')
    expect(line(w)).toBeUndefined()
    expect(w.findAll('.row').map((r) => r.find('.row-label').text())).toEqual([
      '检测前台应用',
      '黑名单应用',
      '提醒文案',
    ])
  })
})

describe('character and theme', () => {
  it('marks the chosen cards and never puts a preview inside a blinking box', async () => {
    ipc.state.answers.set('get_settings', () => coreRecord((s) => (s.character = 'cat')))
    const w = await mountView()
    await open(w, '角色与主题')
    const cards = w.findAll('.card-grid')[0].findAll('.pick-card')
    expect(cards.map((c) => c.find('.pick-name').text())).toEqual(['水獭', '猫', '水豚'])
    expect(cards.map((c) => c.classes('active'))).toEqual([false, true, false])
    for (const card of cards) expect(card.find('.pick-stage').element.children.length).toBe(1)
    expect(w.find('.pet-anim').exists()).toBe(false)
    await cards[2].trigger('click')
    expect(useSettingsStore().settings.character).toBe('capybara')
    const themes = w.findAll('.card-grid')[1].findAll('.pick-card')
    expect(themes.map((c) => c.find('.theme-swatch').classes())).toEqual([
      ['theme-swatch', 'swatch-journal'],
      ['theme-swatch', 'swatch-minimal'],
    ])
    expect(themes[0].findAll('.swatch-block').map((b) => b.classes()[1])).toEqual([
      'b1',
      'b2',
      'b3',
    ])
  })

  it.each([
    { scale: 0.8, active: [] as string[] },
    { scale: 1, active: ['标准'] },
    { scale: 0.75, active: ['75%'] },
    { scale: 1.5000001, active: [] },
  ])('pet_scale $scale highlights $active', async ({ scale, active }) => {
    ipc.state.answers.set('get_settings', () => coreRecord((s) => (s.pet_scale = scale)))
    const w = await mountView()
    await open(w, '角色与主题')
    const sizeTags = w.findAll('.scale-tag')
    expect(sizeTags.map((t) => t.text())).toEqual(['50%', '75%', '标准', '125%', '150%'])
    expect(sizeTags.filter((t) => t.classes('active')).map((t) => t.text())).toEqual(active)
  })

  it('a size tag sets pet_scale and saves it', async () => {
    ipc.state.answers.set('get_settings', () => coreRecord((s) => (s.pet_scale = 0.8)))
    const w = await mountView()
    await open(w, '角色与主题')
    await w.findAll('.scale-tag')[3].trigger('click')
    expect(w.findAll('.scale-tag.active').map((t) => t.text())).toEqual(['125%'])
    vi.advanceTimersByTime(300)
    await settle()
    expect(saves().map((s) => s.pet_scale)).toEqual([1.25])
  })
})

describe('statistics', () => {
  const summary = (week: number[], today = [0, 0, 0]) => ({
    today: { pomodoros: today[0], water_checkins: today[1], slacking_hits: today[2] },
    week_pomodoros: week,
  })

  it.each([
    { name: 'all counts 0', answer: () => summary([0, 0, 0, 0, 0, 0, 0]), warned: false },
    {
      name: 'a failed call',
      answer: () => {
        throw 'state not ready'
      },
      warned: true,
    },
  ])('$name shows the empty state', async ({ answer, warned }) => {
    ipc.state.answers.set('get_stats', answer)
    const w = await mountView()
    await open(w, '统计')
    expect(w.find('.panel').exists()).toBe(false)
    expect(w.find('.empty .t').text()).toBe('今天还没有记录')
    expect(w.find('.empty .d').text()).toBe('完成一个番茄钟、或打卡一次喝水后，这里会显示数据')
    expect(warn.mock.calls).toEqual(warned ? [['get_stats failed', 'state not ready']] : [])
  })

  it('shows today and the week bars', async () => {
    ipc.state.answers.set('get_stats', () => summary([0, 2, 4, 0, 0, 0, 0], [2, 5, 1]))
    const w = await mountView()
    await open(w, '统计')
    expect(w.findAll('.stat .num').map((n) => n.text())).toEqual(['2 个', '5 次', '1 次'])
    expect(w.findAll('.stat .label').map((n) => n.text())).toEqual([
      '今日番茄钟',
      '今日喝水打卡',
      '今日摸鱼提醒',
    ])
    expect(w.find('.week .week-title').text()).toBe('本周番茄钟')
    const bars = w.findAll('.bars .bar')
    expect(bars.map((b) => (b.find('.col').element as HTMLElement).style.height)).toEqual([
      '4px',
      '43px',
      '72px',
      '4px',
      '4px',
      '4px',
      '4px',
    ])
    expect(bars.map((b) => b.find('.col').classes('dim'))).toEqual([
      true,
      false,
      false,
      true,
      true,
      true,
      true,
    ])
    expect(bars.map((b) => b.find('.day').text())).toEqual([
      '一',
      '二',
      '三',
      '四',
      '五',
      '六',
      '日',
    ])
  })

  it('asks again each time the section is selected, not while it stays open', async () => {
    let n = 0
    ipc.state.answers.set('get_stats', () => summary([0, 0, 0, 0, 0, 0, 0], [++n, 0, 0]))
    const w = await mountView()
    expect(calls('get_stats')).toHaveLength(0)
    await open(w, '统计')
    await open(w, '统计')
    expect(calls('get_stats')).toHaveLength(1)
    expect(w.find('.stat .num').text()).toBe('1 个')
    await open(w, '关于')
    await open(w, '统计')
    expect(calls('get_stats')).toHaveLength(2)
    expect(w.find('.stat .num').text()).toBe('2 个')
  })
})

describe('history', () => {
  const noStats = {
    today: { pomodoros: 0, water_checkins: 0, slacking_hits: 0 },
    week_pomodoros: [0, 0, 0, 0, 0, 0, 0],
  }
  // Today (Friday) 2 pomodoros in the core's live count; the four days before 3, 0, 5, 1; twenty days
  // back 9 with water and slacking.
  const counts: Record<number, [number, number, number]> = {
    0: [1, 0, 0],
    1: [3, 2, 0],
    2: [0, 1, 1],
    3: [5, 4, 0],
    4: [1, 0, 0],
    20: [9, 6, 3],
  }

  async function openHistory(today = [2, 1, 0], days = counts) {
    ipc.state.answers.set('get_stats', () => ({
      today: { pomodoros: today[0], water_checkins: today[1], slacking_hits: today[2] },
      week_pomodoros: [0, 0, 0, 5, 0, 3, today[0]],
    }))
    ipc.state.answers.set('get_history', (args: { days: number }) => history(args.days, days))
    const w = await mountView()
    await open(w, '统计')
    return w
  }

  const heights = (w: VueWrapper, series: string) =>
    w.findAll(`.chart rect.${series}`).map((r) => Math.round(Number(r.attributes('height'))))
  const facts = (w: VueWrapper) =>
    w.findAll('.summary .fact').map((f) => `${f.find('dt').text()}=${f.find('dd').text()}`)

  it('charts the last 7 and 30 days with the best day, the streak and the totals, today live', async () => {
    const w = await openHistory()
    expect(calls('get_history').map((c) => c.args)).toEqual([{ days: 400 }])
    // Seven bars of pomodoros: 1 (Sat) … 2 (today, the live count, not the history's 1), scaled to the 5.
    expect(heights(w, 'pomodoros')).toEqual([2, 2, 18, 92, 2, 55, 37])
    expect(w.findAll('.axis span').map((s) => s.text())).toEqual([
      '六',
      '日',
      '一',
      '二',
      '三',
      '四',
      '五',
    ])
    expect(facts(w)).toEqual([
      '最多的一天=12月15日 · 5 个番茄钟',
      '连续专注=2 天',
      '合计=11 个番茄钟',
    ])
    expect(w.findAll('.chart .visually-hidden tbody tr').map((r) => r.text())).toHaveLength(7)

    await w
      .findAll('.choice')
      .find((b) => b.text() === '近 30 天')!
      .trigger('click')
    expect(heights(w, 'pomodoros')).toHaveLength(30)
    expect(
      w
        .findAll('.axis span')
        .filter((s) => s.text() !== '')
        .map((s) => s.text()),
    ).toEqual(['11月20日', '11月27日', '12月4日', '12月11日', '12月18日'])
    expect(facts(w)).toEqual([
      '最多的一天=11月28日 · 9 个番茄钟',
      '连续专注=2 天',
      '合计=20 个番茄钟',
    ])

    // Water and slacking switched in: bars beside the pomodoros, in the totals too.
    const water = w.findAll('.choice.series')[0]!
    expect(water.attributes('aria-pressed')).toBe('false')
    await water.trigger('click')
    await w.findAll('.choice.series')[1]!.trigger('click')
    expect(water.attributes('aria-pressed')).toBe('true')
    expect(heights(w, 'water_checkins')).toHaveLength(30)
    expect(facts(w)[2]).toBe('合计=20 个番茄钟 · 喝水 14 次 · 摸鱼 4 次')
    expect(w.findAll('.chart .visually-hidden thead th').map((h) => h.text())).toEqual([
      '日期',
      '番茄钟',
      '喝水',
      '摸鱼',
    ])
  })

  it.each([
    {
      name: 'today and yesterday',
      today: [2, 0, 0],
      days: { 1: [3, 0, 0], 2: [0, 1, 0] },
      streak: '2 天',
    },
    {
      name: 'no pomodoro today yet: up to yesterday',
      today: [0, 3, 0],
      days: { 1: [3, 0, 0], 2: [4, 0, 0], 3: [0, 0, 0], 4: [7, 0, 0] },
      streak: '2 天',
    },
    { name: 'none yesterday either', today: [0, 0, 0], days: { 2: [5, 0, 0] }, streak: '0 天' },
  ] as {
    name: string
    today: number[]
    days: Record<number, [number, number, number]>
    streak: string
  }[])('the streak: $name', async ({ today, days, streak }) => {
    const w = await openHistory(today, days)
    expect(facts(w)[1]).toBe(`连续专注=${streak}`)
  })

  it('stays away while nothing was ever counted, and says when the history cannot be read', async () => {
    ipc.state.answers.set('get_stats', () => noStats)
    let w = await mountView()
    await open(w, '统计')
    expect(w.find('.empty').exists()).toBe(true)
    expect(w.find('.history').exists()).toBe(false)
    expect(w.find('.history-failed').exists()).toBe(false)
    w.unmount()

    // Nothing today, but last week: the empty state of today and the history below it.
    ipc.state.answers.set('get_history', (args: { days: number }) =>
      history(args.days, { 3: [5, 0, 0] }),
    )
    w = await mountView()
    await open(w, '统计')
    expect(w.find('.empty').exists()).toBe(true)
    expect(w.find('.history').exists()).toBe(true)
    w.unmount()

    ipc.state.answers.set('get_history', () => {
      throw 'the history cannot be read: Permission denied'
    })
    w = await mountView()
    await open(w, '统计')
    expect(w.find('.history-failed').text()).toBe('历史记录暂时读不出来')
    expect(warn.mock.calls).toContainEqual([
      'get_history failed',
      'the history cannot be read: Permission denied',
    ])
  })

  it.each([
    {
      name: 'a chosen file is written and named',
      path: '/home/u/统计.csv',
      exportAnswer: null,
      exported: ['/home/u/统计.csv'],
      message: '已导出到 /home/u/统计.csv',
    },
    {
      name: 'a cancelled dialog writes nothing',
      path: null,
      exportAnswer: null,
      exported: [],
      message: '',
    },
    {
      name: 'a failed write says why',
      path: '/ro/x.json',
      exportAnswer: () => {
        throw '/ro: no such folder'
      },
      exported: ['/ro/x.json'],
      message: '导出失败：/ro: no such folder',
    },
  ])('export: $name', async ({ path, exportAnswer, exported, message }) => {
    ipc.state.answers.set('shell:dialog.save', path)
    ipc.state.answers.set('export_stats', exportAnswer)
    const w = await openHistory()
    await w.find('.export-button').trigger('click')
    await settle()
    expect(calls('shell:dialog.save').map((c) => c.args)).toEqual([
      {
        title: '导出统计',
        name: 'tovika-stats-2026-12-18.csv',
        filters: [
          { name: 'CSV 表格', patterns: ['*.csv'] },
          { name: 'JSON 数据', patterns: ['*.json'] },
        ],
      },
    ])
    expect(calls('export_stats').map((c) => c.args.path)).toEqual(exported)
    expect(w.find('.export-status').text()).toBe(message)
    expect(w.find('.export-status').attributes('role')).toBe('status')
    expect(w.find('.export-button').attributes('disabled')).toBeUndefined()
  })
})

describe('about', () => {
  async function about() {
    const w = await mountView()
    await open(w, '关于')
    return w
  }

  it('shows the product with the version of the root CMakeLists.txt, the maker and link rows', async () => {
    const w = await about()
    expect(w.findAll('.section-head').map((h) => h.text())).toEqual([
      '通用',
      '产品信息',
      '开发者',
      '危险区',
    ])
    expect(w.findAll('.row .row-label').map((l) => l.text())).toEqual([
      '开机自启动',
      '语言',
      '产品',
      '一句话',
      '致谢',
      '开发者',
      '网址',
      '卸载Tovika',
    ])
    expect(rowOf(w, '产品').find('.control').text()).toBe(`Tovika ${cmakeVersion()}`)
    expect(rowOf(w, '一句话').find('.desc').text()).toBe(
      '住在桌面上的小伙伴：提醒喝水、起身活动，陪你认真工作。',
    )
    expect(rowOf(w, '一句话').find('.control').exists()).toBe(false)
    expect(rowOf(w, '开发者').find('.control').text()).toBe('Lumarel')
    await rowOf(w, '网址').find('.tag.link-tag').trigger('click')
    await settle()
    expect(calls('shell:opener.open_url').map((c) => c.args.url)).toEqual([MAKER_URL])
  })

  it('warns when the link cannot be opened', async () => {
    ipc.state.answers.set('shell:opener.open_url', () => {
      throw 'no browser'
    })
    const w = await about()
    await w.find('.link-tag').trigger('click')
    await settle()
    expect(warn).toHaveBeenCalledWith('open url failed', 'no browser')
  })

  it('autostart: flips the shell state, then shows what the shell reports', async () => {
    let enabled = true
    ipc.state.answers.set('shell:autostart.is_enabled', () => enabled)
    ipc.state.answers.set('shell:autostart.disable', () => {
      enabled = false
      return null
    })
    ipc.state.answers.set('shell:autostart.enable', () => {
      throw 'cannot write the autostart entry'
    })
    const w = await about()
    const sw = () => rowOf(w, '开机自启动').find('.switch')
    // Steps: [expected command, switch shows off afterwards]
    expect(sw().classes('off')).toBe(false)
    await sw().trigger('click')
    await settle()
    expect(calls('shell:autostart.disable')).toHaveLength(1)
    expect(calls('shell:autostart.is_enabled')).toHaveLength(2)
    expect(sw().classes('off')).toBe(true)
    await sw().trigger('click')
    await settle()
    expect(calls('shell:autostart.enable')).toHaveLength(1)
    expect(warn).toHaveBeenCalledWith('toggle autostart failed', 'cannot write the autostart entry')
    expect(sw().classes('off')).toBe(true)
    // Another program switched it on meanwhile: the re-query after a flip shows the truth.
    ipc.state.answers.set('shell:autostart.enable', null)
    enabled = true
    await sw().trigger('click')
    await settle()
    expect(sw().classes('off')).toBe(false)
    // The autostart switch is no settings field: nothing is saved.
    vi.advanceTimersByTime(1000)
    await settle()
    expect(saves()).toHaveLength(0)
  })

  it('autostart stays off when the query fails at mount', async () => {
    ipc.state.answers.set('shell:autostart.is_enabled', () => {
      throw 'no autostart facility'
    })
    const w = await about()
    expect(rowOf(w, '开机自启动').find('.switch').classes('off')).toBe(true)
    expect(warn).not.toHaveBeenCalled()
  })

  it('uninstall: arm, disarm after 5 s, confirm, fail back to the first state', async () => {
    let finish!: (v: unknown) => void
    ipc.state.answers.set('uninstall_app', () => new Promise((_r, reject) => (finish = reject)))
    const w = await about()
    const button = () => w.find('.danger-tag')
    const shows = () => [button().text(), button().classes('confirm')]

    expect(shows()).toEqual(['卸载Tovika', false])
    await button().trigger('click')
    expect(shows()).toEqual(['再点一次确认卸载', true])
    vi.advanceTimersByTime(4999)
    await settle()
    expect(shows()).toEqual(['再点一次确认卸载', true])
    vi.advanceTimersByTime(1)
    await settle()
    expect(shows()).toEqual(['卸载Tovika', false])
    expect(calls('uninstall_app')).toHaveLength(0)

    await button().trigger('click')
    vi.advanceTimersByTime(4000)
    await button().trigger('click')
    await settle()
    expect(calls('uninstall_app')).toHaveLength(1)
    // The arm timer was cancelled: waiting for the core, the button stays armed.
    vi.advanceTimersByTime(6000)
    await settle()
    expect(shows()).toEqual(['再点一次确认卸载', true])
    // A press while the core is still working starts no second uninstaller.
    await button().trigger('click')
    await settle()
    expect(calls('uninstall_app')).toHaveLength(1)

    finish('未找到卸载程序（非安装版运行）')
    await settle()
    expect(warn).toHaveBeenCalledWith('uninstall failed', '未找到卸载程序（非安装版运行）')
    expect(shows()).toEqual(['卸载Tovika', false])
    expect(w.text()).not.toContain('未找到卸载程序')

    // Back to the first state: one press arms again, nothing is sent.
    await button().trigger('click')
    await settle()
    expect(shows()).toEqual(['再点一次确认卸载', true])
    expect(calls('uninstall_app')).toHaveLength(1)
  })
})

describe('uninstall row of a packaged installation', () => {
  async function about() {
    const w = await mountView()
    await open(w, '关于')
    return w
  }

  it('says in one line how the package manager removes the program, with no button', async () => {
    ipc.state.answers.set('get_installation', {
      packaged: true,
      remove_command: 'sudo apt remove tovika',
    })
    const w = await about()
    const row = rowOf(w, '卸载Tovika')
    expect(row.find('.desc').text()).toBe(
      '已由软件包安装：在终端运行 sudo apt remove tovika 卸载，本地数据会保留',
    )
    expect(row.find('.control').exists()).toBe(false)
    expect(w.find('.danger-tag').exists()).toBe(false)
    expect(calls('get_installation')).toEqual([{ cmd: 'get_installation', args: {} }])
  })

  it.each([
    {
      what: 'an installation with its own uninstaller',
      answer: { packaged: false, remove_command: null },
    },
    {
      what: 'a malformed answer',
      answer: { packaged: 'yes', remove_command: 'sudo apt remove tovika' },
    },
    {
      what: 'a packaged answer without a command',
      answer: { packaged: true, remove_command: null },
    },
    { what: 'a null answer', answer: null },
    { what: 'a failed call', answer: () => Promise.reject('unknown command get_installation') },
  ])('keeps the button for $what', async ({ answer }) => {
    ipc.state.answers.set('get_installation', answer)
    const w = await about()
    expect(rowOf(w, '卸载Tovika').find('.desc').text()).toBe(
      '删除程序、全部本地数据和开机自启动项，不可恢复',
    )
    expect(w.find('.danger-tag').text()).toBe('卸载Tovika')
  })
})

describe('quiet, away and still rows', () => {
  it('the two 勿扰 rows show the record and save every change in the whole record', async () => {
    ipc.state.answers.set('get_settings', () =>
      coreRecord((s) => {
        s.quiet_fullscreen = true
        s.away = { enabled: false, idle_minutes: 12 }
      }),
    )
    const w = await mountView()
    const quiet = rowOf(w, '全屏时安静')
    expect(quiet.find('.desc').text()).toContain('全屏')
    expect(quiet.find('.switch').classes('off')).toBe(false)
    const away = rowOf(w, '离开时暂停')
    expect(away.find('.desc').text()).toContain('锁屏')
    expect((away.find('.num-input').element as HTMLInputElement).value).toBe('12')
    expect(away.find('.switch').classes('off')).toBe(true)

    await quiet.find('.switch').trigger('click')
    await away.find('.switch').trigger('click')
    const field = away.find('.num-input')
    ;(field.element as HTMLInputElement).value = '0'
    await field.trigger('input')
    await field.trigger('change')
    vi.advanceTimersByTime(300)
    await settle()
    const saved = saves()
    expect(saved).toHaveLength(1)
    expect(saved[0]).toStrictEqual(
      coreRecord((s) => {
        s.quiet_fullscreen = false
        s.away = { enabled: true, idle_minutes: 1 }
      }),
    )
  })

  it.each([
    { stored: 'system', active: ['跟随系统'] },
    { stored: 'on', active: ['静止'] },
    { stored: 'off', active: ['活动'] },
  ])(
    'still_pet $stored highlights $active; another choice is saved',
    async ({ stored, active }) => {
      ipc.state.answers.set('get_settings', () => coreRecord((s) => (s.still_pet = stored)))
      const w = await mountView()
      await open(w, '角色与主题')
      expect(rowOf(w, '宠物静止').find('.desc').text()).toContain('不眨眼')
      const tags = w.findAll('.still-tag')
      expect(tags.map((t) => t.text())).toEqual(['跟随系统', '静止', '活动'])
      expect(tags.filter((t) => t.classes('active')).map((t) => t.text())).toEqual(active)
      const other = stored === 'on' ? 2 : 1
      await tags[other].trigger('click')
      vi.advanceTimersByTime(300)
      await settle()
      expect(saves().map((s) => s.still_pet)).toEqual([other === 1 ? 'on' : 'off'])
    },
  )
})

describe('language', () => {
  const navTexts = (w: VueWrapper) => w.findAll('.nav-item').map((n) => n.text())
  const choices = (w: VueWrapper) => w.findAll('.lang-tag')

  it('a choice in About applies at once to this window and is saved', async () => {
    const w = await mountView()
    await open(w, '关于')
    const group = w.find('[role="group"].lang-choices')
    expect(group.attributes('aria-label')).toBe('语言')
    expect(
      choices(w).map((c) => [c.element.tagName, c.text(), c.attributes('aria-pressed')]),
    ).toEqual([
      ['BUTTON', '跟随系统', 'true'],
      ['BUTTON', 'English', 'false'],
      ['BUTTON', '简体中文', 'false'],
    ])

    await choices(w)[1].trigger('click')
    await settle()
    expect(navTexts(w)).toEqual([
      'Reminders',
      'Pomodoro',
      'Slacking check',
      'Pet & theme',
      'Stats',
      'About',
    ])
    expect(w.find('.pref-title').text()).toBe('Tovika · Settings')
    expect(rowOf(w, 'Language').exists()).toBe(true)
    expect(choices(w).map((c) => [c.text(), c.attributes('aria-pressed')])).toEqual([
      ['Follow system', 'false'],
      ['English', 'true'],
      ['简体中文', 'false'],
    ])
    expect(document.documentElement.lang).toBe('en')
    vi.advanceTimersByTime(300)
    await settle()
    expect(saves().map((s) => s.language)).toEqual(['en'])

    // Following the system again asks the core which language that is.
    ipc.state.calls.length = 0
    await choices(w)[0].trigger('click')
    await settle()
    expect(calls('get_language')).toHaveLength(1)
    expect(navTexts(w)[0]).toBe('提醒')
    expect(document.documentElement.lang).toBe('zh-CN')
  })

  it.each([
    { what: 'the core answers', answer: { system: 'zh-CN' }, browser: 'en-US', nav: '提醒' },
    {
      what: 'the core fails',
      answer: () => Promise.reject('no'),
      browser: 'en-US',
      nav: 'Reminders',
    },
    { what: 'the core fails', answer: () => Promise.reject('no'), browser: 'zh-HK', nav: '提醒' },
    {
      what: 'the core answers nothing usable',
      answer: { system: 7 },
      browser: 'fr-FR',
      nav: 'Reminders',
    },
  ])('following the system: $what, browser $browser', async ({ answer, browser, nav }) => {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue(browser)
    ipc.state.answers.set('get_language', answer)
    const w = await mountView()
    expect(w.findAll('.nav-item')[0].text()).toBe(nav)
  })

  it('shows the stored default texts in English and keeps them stored as they are', async () => {
    ipc.state.answers.set('get_settings', () => coreRecord((s) => (s.language = 'en')))
    const w = await mountView()
    const [water, stretch] = w.findAll('input.text-input').map((i) => i.element as HTMLInputElement)
    expect([water.value, stretch.value]).toEqual(['Time for some water!', 'Time to stretch!'])
    expect(rowOf(w, 'Water reminder').find('.control').text()).toBe('every  min')

    // An edit of another field saves the default texts unchanged.
    await rowOf(w, 'Chime').find('.switch').trigger('click')
    vi.advanceTimersByTime(300)
    await settle()
    expect(saves()[0].reminder.water_text).toBe('该喝水了～')

    // Typing stores what is typed.
    await w.findAll('input.text-input')[0].setValue('Water o’clock')
    vi.advanceTimersByTime(300)
    await settle()
    expect(saves()[1].reminder).toMatchObject({
      water_text: 'Water o’clock',
      stretch_text: '起来活动一下吧～',
    })

    await open(w, 'Slacking check')
    const alert = rowOf(w, 'Message').find('input.text-input').element as HTMLInputElement
    expect(alert.value).toBe('Slacking again, huh?')
    expect(w.find('.tag-input').attributes('placeholder')).toBe('+ Add')
  })
})

describe('settings applied but not saved', () => {
  const NOT_SAVED = 'the settings apply but were not saved: cannot create settings.json.tmp'
  const line = (w: VueWrapper) => w.find('.pref-titlebar .not-saved')

  it.each([
    { what: 'not written to disk', error: NOT_SAVED, shown: true },
    { what: 'refused', error: 'invalid args `settings` for command `set_settings`', shown: false },
  ])('a save $what: line shown $shown', async ({ error, shown }) => {
    ipc.state.answers.set('set_settings', () => Promise.reject(error))
    const w = await mountView()
    await rowOf(w, '提醒音效').find('.switch').trigger('click')
    vi.advanceTimersByTime(300)
    await settle()
    expect(warn).toHaveBeenCalledWith('set_settings failed', error)
    expect(line(w).exists()).toBe(shown)
  })

  it('says so in the page language until a later save succeeds', async () => {
    ipc.state.answers.set('set_settings', () => Promise.reject(NOT_SAVED))
    const w = await mountView()
    await rowOf(w, '提醒音效').find('.switch').trigger('click')
    vi.advanceTimersByTime(300)
    await settle()
    expect(line(w).text()).toBe('设置已生效，但没能保存，重启后会丢失')
    expect(line(w).attributes('role')).toBe('status')

    // Still failing: the line stays, now in English.
    await open(w, '关于')
    await w.findAll('.lang-tag')[1].trigger('click')
    vi.advanceTimersByTime(300)
    await settle()
    expect(line(w).text()).toBe(
      'Changes apply, but could not be saved: they will be lost on restart',
    )

    ipc.state.answers.set('set_settings', null)
    await w.findAll('.lang-tag')[2].trigger('click')
    vi.advanceTimersByTime(300)
    await settle()
    expect(line(w).exists()).toBe(false)
  })
})

describe('keyboard and names', () => {
  function key(target: Element, k: string, init: KeyboardEventInit = {}) {
    const e = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...init })
    target.dispatchEvent(e)
    return e
  }

  /** The accessible name an element takes from aria-labelledby or aria-label. */
  function nameOf(el: Element): string {
    const ids = el.getAttribute('aria-labelledby')
    if (ids)
      return ids
        .split(' ')
        .map((id) => document.getElementById(id)?.textContent?.trim())
        .join(' ')
    return el.getAttribute('aria-label') ?? ''
  }

  const tabs = (w: VueWrapper) => w.findAll('[role="tablist"] [role="tab"]')

  it.each([
    { from: '提醒', k: 'ArrowDown', to: '番茄钟' },
    { from: '提醒', k: 'ArrowRight', to: '番茄钟' },
    { from: '提醒', k: 'ArrowUp', to: '关于' },
    { from: '关于', k: 'ArrowDown', to: '提醒' },
    { from: '番茄钟', k: 'ArrowLeft', to: '提醒' },
    { from: '摸鱼检测', k: 'End', to: '关于' },
    { from: '摸鱼检测', k: 'Home', to: '提醒' },
    { from: '摸鱼检测', k: 'a', to: '摸鱼检测' },
    { from: '摸鱼检测', k: 'Tab', to: '摸鱼检测' },
  ])('on the tab $from, $k selects and focuses $to', async ({ from, k, to }) => {
    const w = await mountView()
    await open(w, from)
    const tab = tabs(w).find((t) => t.text() === from)!
    ;(tab.element as HTMLElement).focus()
    const e = key(tab.element, k)
    await settle()
    expect(e.defaultPrevented).toBe(from !== to)
    expect(w.find('.panel-head').text()).toBe(to)
    const selected = tabs(w).filter((t) => t.attributes('aria-selected') === 'true')
    expect(selected.map((t) => t.text())).toEqual([to])
    // One tab stop: the selected tab; it has the focus and labels the panel.
    expect(
      tabs(w)
        .filter((t) => t.attributes('tabindex') === '0')
        .map((t) => t.element),
    ).toEqual([selected[0].element])
    expect(document.activeElement).toBe(from === to ? tab.element : selected[0].element)
    const panel = w.find('[role="tabpanel"]')
    expect(panel.attributes('tabindex')).toBe('0')
    expect(nameOf(panel.element)).toBe(to)
    expect(selected[0].attributes('aria-controls')).toBe(panel.attributes('id'))
  })

  it('a key with Ctrl or Alt held is left to the system', async () => {
    const w = await mountView()
    const e = key(tabs(w)[0].element, 'ArrowDown', { ctrlKey: true })
    const f = key(tabs(w)[0].element, 'End', { altKey: true })
    await settle()
    expect([e.defaultPrevented, f.defaultPrevented]).toEqual([false, false])
    expect(w.find('.panel-head').text()).toBe('提醒')
  })

  it('switches are buttons named and described by their row, their state exposed', async () => {
    const w = await mountView()
    const named = w
      .findAll('.switch')
      .map((s) => [
        s.element.tagName,
        s.attributes('type'),
        s.attributes('role'),
        nameOf(s.element),
        s.attributes('aria-checked'),
      ])
    expect(named).toEqual([
      ['BUTTON', 'button', 'switch', '喝水提醒', 'true'],
      ['BUTTON', 'button', 'switch', '起身活动提醒', 'true'],
      ['BUTTON', 'button', 'switch', '提醒音效', 'true'],
      ['BUTTON', 'button', 'switch', '全屏时安静', 'true'],
      ['BUTTON', 'button', 'switch', '通话时安静', 'true'],
      ['BUTTON', 'button', 'switch', '离开时暂停', 'true'],
      ['BUTTON', 'button', 'switch', '只在工作时间提醒', 'false'],
    ])
    const water = rowOf(w, '喝水提醒')
    const desc = water.find('.switch').attributes('aria-describedby')!
    expect(document.getElementById(desc)?.textContent).toBe(water.find('.desc').text())
    // The activation that Space and Enter give a button: a click, which flips and saves.
    await water.find('.switch').trigger('click')
    expect(water.find('.switch').attributes('aria-checked')).toBe('false')
    vi.advanceTimersByTime(300)
    await settle()
    expect(saves().map((s) => s.reminder.water_enabled)).toEqual([false])
  })

  it('number and text fields say their row, the words around them and the unit', async () => {
    const w = await mountView()
    const names = () => w.findAll('.pref-content input').map((i) => nameOf(i.element))
    expect(names()).toEqual([
      '喝水提醒：每 30 分钟',
      '喝水提醒文案',
      '起身活动提醒：每 45 分钟',
      '起身活动提醒文案',
      '离开时暂停：闲置 5 分钟',
      '开始时间',
      '结束时间',
    ])
    await rowOf(w, '喝水提醒').find('input').setValue('90')
    expect(names()[0]).toBe('喝水提醒：每 90 分钟')
    await open(w, '番茄钟')
    expect(names()).toEqual([
      '工作时长：25 分钟',
      '休息时长：5 分钟',
      '长休息：每 4 个番茄钟',
      '长休息时长：15 分钟',
    ])
    await open(w, '摸鱼检测')
    expect(names()).toEqual(['添加黑名单应用', '摸鱼提醒文案'])
    expect(w.findAll('.tag-x').map((x) => [x.element.tagName, nameOf(x.element)])).toEqual([
      ['BUTTON', '移除 bilibili'],
      ['BUTTON', '移除 抖音'],
    ])
  })

  it('cards and tags are radio groups: one stop, arrows choose and move the focus', async () => {
    ipc.state.answers.set('get_settings', () =>
      coreRecord((s) => {
        s.character = 'cat'
        s.pet_scale = 0.8
      }),
    )
    const w = await mountView()
    await open(w, '角色与主题')
    const groups = w.findAll('[role="radiogroup"]')
    expect(groups.map((g) => nameOf(g.element))).toEqual(['角色', '主题', '显示大小', '宠物静止'])
    const radios = (g: number) => groups[g].findAll('[role="radio"]')
    const state = (g: number) =>
      radios(g).map(
        (r) =>
          `${nameOf(r.element) || r.text()}:${r.attributes('aria-checked')}:${r.attributes('tabindex')}`,
      )
    expect(state(0)).toEqual(['水獭:false:-1', '猫:true:0', '水豚:false:-1'])
    // No size chosen: the first tag takes Tab.
    expect(state(2)[0]).toBe('50%:false:0')

    const cat = radios(0)[1].element as HTMLElement
    cat.focus()
    expect(key(cat, 'ArrowRight').defaultPrevented).toBe(true)
    await settle()
    expect(useSettingsStore().settings.character).toBe('capybara')
    expect(document.activeElement).toBe(radios(0)[2].element)
    key(radios(0)[2].element, 'ArrowDown')
    await settle()
    expect(useSettingsStore().settings.character).toBe('otter')
    key(radios(0)[0].element, 'End')
    await settle()
    expect(state(0)).toEqual(['水獭:false:-1', '猫:false:-1', '水豚:true:0'])

    const normal = radios(2)[2].element as HTMLElement
    normal.focus()
    expect(key(normal, ' ').defaultPrevented).toBe(true)
    await settle()
    expect(useSettingsStore().settings.pet_scale).toBe(1)
    key(radios(3)[0].element, 'Enter')
    await settle()
    expect(useSettingsStore().settings.still_pet).toBe('system')
    vi.advanceTimersByTime(300)
    await settle()
    expect(saves().map((s) => [s.character, s.pet_scale, s.still_pet])).toEqual([
      ['capybara', 1, 'system'],
    ])
  })

  it('the link is a link and the uninstall control a button; the live region says what happened', async () => {
    const w = await mountView()
    const live = w.find('[aria-live="polite"]')
    await rowOf(w, '提醒音效').find('.switch').trigger('click')
    vi.advanceTimersByTime(300)
    await settle()
    expect(live.text()).toBe('已保存')
    await open(w, '关于')
    const link = w.find('.link-tag')
    expect([link.element.tagName, link.attributes('href')]).toEqual(['A', MAKER_URL])
    const click = new MouseEvent('click', { bubbles: true, cancelable: true })
    link.element.dispatchEvent(click)
    await settle()
    expect(click.defaultPrevented).toBe(true)
    expect(calls('shell:opener.open_url')).toEqual([
      { cmd: 'shell:opener.open_url', args: { url: MAKER_URL } },
    ])
    const button = w.find('.danger-tag')
    expect([button.element.tagName, button.attributes('type')]).toEqual(['BUTTON', 'button'])
    expect(document.getElementById(button.attributes('aria-describedby')!)?.textContent).toBe(
      rowOf(w, '卸载Tovika').find('.desc').text(),
    )
    await button.trigger('click')
    await settle()
    expect(live.text()).toBe('5 秒内再按一次即卸载Tovika')
  })
})
