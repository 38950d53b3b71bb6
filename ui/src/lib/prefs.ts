// Pure helpers and fixed tables of the preferences window.

/** The maker's web site: shown on the link tag and opened in the browser. */
export const MAKER_URL = 'https://lumarel.example.com'

/** The link tag's label: the address without its scheme. */
export const MAKER_URL_LABEL = MAKER_URL.replace(/^[a-z]+:\/\//i, '')

/** The product row of the About section: the name and the version the build put in. */
export const PRODUCT_TEXT = `Tovika ${__TOVIKA_VERSION__}`

export const ACKNOWLEDGEMENT =
  'Tovika 构建于这些开源项目之上，谨此致谢：Vue（MIT）、Pinia（MIT）、vue-router（MIT）、Vite（MIT）、' +
  'nlohmann/json（MIT）、ICU（Unicode License）、GTK（LGPL-2.1-or-later）、WebKitGTK（LGPL-2.1/BSD）与 Brotli（MIT）。'

export const UNINSTALL_ARM_MS = 5000

/**
 * The About section's line in place of the uninstall button when the system's package manager
 * installed the program (the button's uninstaller is not there then): the command that removes
 * it, and what stays.
 */
export function packageRemovalText(command: string): string {
  return `已由软件包安装：在终端运行 ${command} 卸载，本地数据会保留`
}
export const SAVE_DELAY_MS = 300

export type SectionId = 'reminder' | 'pomodoro' | 'slacking' | 'character' | 'stats' | 'about'

export const NAV_ITEMS: ReadonlyArray<{ id: SectionId; text: string }> = [
  { id: 'reminder', text: '提醒' },
  { id: 'pomodoro', text: '番茄钟' },
  { id: 'slacking', text: '摸鱼检测' },
  { id: 'character', text: '角色与主题' },
  { id: 'stats', text: '统计' },
  { id: 'about', text: '关于' },
]

export const CHARACTER_CARDS = [
  { id: 'otter', name: '水獭', desc: '精力过剩的同桌' },
  { id: 'cat', name: '猫', desc: '若即若离的同事' },
  { id: 'capybara', name: '水豚', desc: '情绪极其稳定的前辈' },
] as const

export const THEME_CARDS = [
  { id: 'journal', name: '手账风', desc: '奶油纸色 + 暖棕描边' },
  { id: 'minimal', name: '极简风', desc: '黑白灰 + 一点蓝' },
] as const

export const SCALE_OPTIONS: ReadonlyArray<{ value: number; label: string }> = [
  { value: 0.5, label: '50%' },
  { value: 0.75, label: '75%' },
  { value: 1, label: '标准' },
  { value: 1.25, label: '125%' },
  { value: 1.5, label: '150%' },
]

/** The choices of "宠物静止": follow the system's reduced-motion preference, always, never. */
export const STILL_OPTIONS: ReadonlyArray<{ value: 'system' | 'on' | 'off'; label: string }> = [
  { value: 'system', label: '跟随系统' },
  { value: 'on', label: '静止' },
  { value: 'off', label: '活动' },
]

export const WEEKDAY_LABELS = ['一', '二', '三', '四', '五', '六', '日'] as const

/**
 * What a number field stores while the user types: the number when the text
 * parses as one, the empty text for an empty field, otherwise the text itself.
 */
export function parseTyped(text: string): number | string {
  if (text.trim() === '') return ''
  const n = Number(text)
  return Number.isFinite(n) ? n : text
}

/**
 * What a number field stores when committed: a whole number of minutes from
 * 1 to 999 (halves round upward); anything that is not a finite number gives 1.
 */
export function normaliseMinutes(value: unknown): number {
  let n = Number.NaN
  if (typeof value === 'number') n = value
  else if (typeof value === 'string' && value.trim() !== '') n = Number(value)
  if (!Number.isFinite(n)) return 1
  return Math.min(999, Math.max(1, Math.round(n)))
}

export interface StatsSummary {
  today: { pomodoros: number; water_checkins: number; slacking_hits: number }
  week_pomodoros: number[]
}

/** True when there is anything to show: some counter of today or of the week above 0. */
export function statsHaveData(stats: StatsSummary | null | undefined): boolean {
  if (!stats) return false
  const t = stats.today ?? ({} as StatsSummary['today'])
  if (t.pomodoros > 0 || t.water_checkins > 0 || t.slacking_hits > 0) return true
  return (stats.week_pomodoros ?? []).some((v) => v > 0)
}

/** Height in pixels of the week bar for `v` among the week's entries. */
export function barHeight(v: number, week: readonly number[]): number {
  if (!(v > 0)) return 4
  const max = Math.max(1, ...week.filter((x) => Number.isFinite(x)))
  return Math.round(14 + (v / max) * 58)
}

/**
 * Adds a blacklist keyword typed by the user: trimmed, ignored when empty or
 * already listed (exact, case-sensitive). Answers whether it was added.
 */
export function addBlacklistEntry(list: string[], text: string): boolean {
  const entry = text.trim()
  if (entry === '' || list.includes(entry)) return false
  list.push(entry)
  return true
}
