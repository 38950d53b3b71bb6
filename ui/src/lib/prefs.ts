// Pure helpers and fixed tables of the preferences window.
import { t } from './i18n'

/** The maker's web site: shown on the link tag and opened in the browser. */
export const MAKER_URL = 'https://lumarel.example.com'

/** The link tag's label: the address without its scheme. */
export const MAKER_URL_LABEL = MAKER_URL.replace(/^[a-z]+:\/\//i, '')

/** The product row of the About section: the name and the version the build put in. */
export const PRODUCT_TEXT = `Tovika ${__TOVIKA_VERSION__}`

export const UNINSTALL_ARM_MS = 5000

export const SAVE_DELAY_MS = 300

/**
 * Whether a failed `set_settings` is the core's answer that the record applies but could not be
 * written (a full disk, a read-only data folder): it lives until the program ends.
 */
export function isNotSaved(err: unknown): boolean {
  return typeof err === 'string' && err.startsWith('the settings apply but were not saved')
}

export type SectionId = 'reminder' | 'pomodoro' | 'slacking' | 'character' | 'stats' | 'about'

// The fixed tables of the sections: their texts are catalogue ids (`t(id)` shows them).

export const NAV_ITEMS: ReadonlyArray<{ id: SectionId; text: string }> = [
  { id: 'reminder', text: 'prefs.section.reminder' },
  { id: 'pomodoro', text: 'prefs.section.pomodoro' },
  { id: 'slacking', text: 'prefs.section.slacking' },
  { id: 'character', text: 'prefs.section.character' },
  { id: 'stats', text: 'prefs.section.stats' },
  { id: 'about', text: 'prefs.section.about' },
]

export const CHARACTER_CARDS = (['otter', 'cat', 'capybara'] as const).map((id) => ({
  id,
  name: `prefs.character.${id}.name`,
  desc: `prefs.character.${id}.desc`,
}))

export const THEME_CARDS = (['journal', 'minimal'] as const).map((id) => ({
  id,
  name: `prefs.theme.${id}.name`,
  desc: `prefs.theme.${id}.desc`,
}))

/** The pet's sizes: a percentage (a symbol, the same in every language) or the normal size. */
export const SCALE_OPTIONS: ReadonlyArray<{ value: number; label: () => string }> = [
  { value: 0.5, label: () => '50%' },
  { value: 0.75, label: () => '75%' },
  { value: 1, label: () => t('prefs.size.normal') },
  { value: 1.25, label: () => '125%' },
  { value: 1.5, label: () => '150%' },
]

/** The choices of the still pet: follow the system's reduced-motion preference, always, never. */
export const STILL_OPTIONS: ReadonlyArray<{ value: 'system' | 'on' | 'off'; text: string }> = [
  { value: 'system', text: 'prefs.motion.system' },
  { value: 'on', text: 'prefs.motion.on' },
  { value: 'off', text: 'prefs.motion.off' },
]

/** The week bars' day labels, Monday first. */
export const WEEKDAYS = [1, 2, 3, 4, 5, 6, 7].map((n) => `prefs.stats.day.${n}`)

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
