// The page's languages: one catalogue per language in i18n/ at the top of the tree (docs/i18n.md),
// built into the page, so that a new file there is a new language here. `t(id, params)` reads the
// effective language, so a template or a computed value that calls it follows a change.
import { computed, ref, type WritableComputedRef } from 'vue'
import { defaultSettings } from './settings'

export interface LanguageInfo {
  /** The language's name in itself ("English"). */
  name: string
  /** The locales that choose it: language subtags ("zh") or whole tags ("pt-BR"). */
  matches: string[]
}

export type Catalogue = { _language: LanguageInfo } & Record<string, unknown>

/** The language every other one falls back to, id by id. */
export const FALLBACK_LANGUAGE = 'en'

const files = import.meta.glob<Catalogue>('../../../i18n/*.json', {
  eager: true,
  import: 'default',
})

/** The catalogues by tag ("zh-CN", "en"), in the order of their tags. */
export const catalogues: Readonly<Record<string, Catalogue>> = Object.fromEntries(
  Object.entries(files)
    .map(([path, catalogue]) => [path.replace(/^.*\//, '').replace(/\.json$/, ''), catalogue])
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)),
)

/** The language choices: each catalogue's tag and the language's own name. */
export function languageChoices(): { tag: string; name: string }[] {
  return Object.entries(catalogues).map(([tag, c]) => ({ tag, name: c._language.name }))
}

/** The language the page shows now (a catalogue tag). */
export const language = ref<string>(matchLocale(browserLanguage()) ?? FALLBACK_LANGUAGE)

/**
 * The text `id` of `catalogues[tag]` (from `en` when that catalogue lacks it, the id itself when
 * no catalogue has it), with each `{name}` replaced by `params[name]`; a placeholder without a
 * value stays as it is.
 */
export function translate(
  from: Readonly<Record<string, Catalogue>>,
  tag: string,
  id: string,
  params: Record<string, string | number> = {},
): string {
  const text = (lang: string) => {
    const value = from[lang]?.[id]
    return typeof value === 'string' ? value : undefined
  }
  const found = text(tag) ?? text(FALLBACK_LANGUAGE) ?? id
  return found.replace(/\{(\w+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(params, name) ? String(params[name]) : whole,
  )
}

/** The text `id` in the page's language (see `translate`). */
export function t(id: string, params: Record<string, string | number> = {}): string {
  return translate(catalogues, language.value, id, params)
}

/**
 * The text for a number of things: `id.one` for exactly one, else `id.other`, with `{count}` filled
 * in. Every catalogue has both forms (in Chinese they are the same text).
 */
export function tCount(
  id: string,
  count: number,
  params: Record<string, string | number> = {},
): string {
  return t(`${id}.${count === 1 ? 'one' : 'other'}`, { ...params, count })
}

/**
 * The catalogue a locale goes to: the first whose `matches` holds its whole tag, else the first
 * holding its language subtag; null when none does. Takes "zh-CN", "zh_CN.UTF-8", "de@euro".
 */
export function matchLocale(locale: unknown): string | null {
  if (typeof locale !== 'string') return null
  const whole = locale
    .replace(/[.@].*$/, '')
    .replace(/_/g, '-')
    .toLowerCase()
  if (whole === '' || whole === 'c' || whole === 'posix') return null
  const subtag = whole.split('-')[0]
  const entries = Object.entries(catalogues)
  const holding = (wanted: string) =>
    entries.find(([, c]) => c._language.matches.some((m) => m.toLowerCase() === wanted))?.[0]
  return holding(whole) ?? holding(subtag) ?? null
}

/**
 * The effective language: the setting's tag, or for "system" (and a setting of the wrong type) the
 * system's language as the core reports it, else the browser's; `en` when that is no catalogue.
 * `system` is the core's answer, or null when it could not be asked.
 */
export function resolveLanguage(
  setting: unknown,
  system: string | null,
  browser: string | null | undefined,
): string {
  if (typeof setting === 'string' && setting !== 'system') {
    return Object.prototype.hasOwnProperty.call(catalogues, setting) ? setting : FALLBACK_LANGUAGE
  }
  if (system !== null) return matchLocale(system) ?? FALLBACK_LANGUAGE
  return matchLocale(browser) ?? FALLBACK_LANGUAGE
}

function browserLanguage(): string | undefined {
  return typeof navigator === 'undefined' ? undefined : navigator.language
}

/** Shows the page in `tag`: the texts and `<html lang>`. */
export function setLanguage(tag: string): void {
  language.value = tag
  if (typeof document !== 'undefined') document.documentElement.lang = tag
}

/**
 * The Chinese default texts of the settings record are data (stored as they are), shown in the
 * effective language: each one's text id.
 */
const DEFAULT_TEXT_IDS: Readonly<Record<string, string>> = (() => {
  const d = defaultSettings()
  return {
    [d.reminder.water_text]: 'bubble.default.water',
    [d.reminder.stretch_text]: 'bubble.default.stretch',
    [d.slacking.text]: 'bubble.default.slacking',
  }
})()

/** A stored reminder or slacking text as shown: a stored default in the effective language. */
export function shownText(stored: string): string {
  const id = DEFAULT_TEXT_IDS[stored]
  return id ? t(id) : stored
}

/**
 * What an edited text field stores: the shown default of the stored text again when the user
 * typed exactly that (so the default goes on following the language), else what was typed.
 */
export function storedText(typed: string, stored: string): string {
  const id = DEFAULT_TEXT_IDS[stored]
  return id && typed === t(id) ? stored : typed
}

/** A text field's value for a stored text: `shownText` to read, `storedText` to write. */
export function shownTextField(
  get: () => string,
  set: (text: string) => void,
): WritableComputedRef<string> {
  return computed({
    get: () => shownText(get()),
    set: (typed: string) => set(storedText(typed, get())),
  })
}
