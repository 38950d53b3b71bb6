// The page's languages: the catalogues of i18n/, the lookup with its placeholders and fallback, which
// language a setting and a locale give, and the stored default texts shown in the page's language.
import { readdirSync, readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { afterEach, describe, expect, it } from 'vitest'
import {
  catalogues,
  languageChoices,
  matchLocale,
  resolveLanguage,
  setLanguage,
  shownText,
  storedText,
  t,
  translate,
  type Catalogue,
} from '../src/lib/i18n'
import { defaultSettings } from '../src/lib/settings'

const I18N = resolve(__dirname, '../../i18n')

afterEach(() => setLanguage('zh-CN'))

describe('lookup', () => {
  const small: Record<string, Catalogue> = {
    en: {
      _language: { name: 'English', matches: ['en'] },
      hello: 'Hello {name}, {name}!',
      only_en: 'Only here',
      count: '{count} left of {total}',
    },
    xx: {
      _language: { name: 'Xx', matches: ['xx'] },
      hello: 'Hoi {name}',
      count: '{total}/{count}',
    },
  }
  it.each<{ tag: string; id: string; params: Record<string, string | number>; want: string }>([
    { tag: 'xx', id: 'hello', params: { name: 'Ann' }, want: 'Hoi Ann' },
    { tag: 'en', id: 'hello', params: { name: 'Ann' }, want: 'Hello Ann, Ann!' },
    { tag: 'xx', id: 'count', params: { count: 0, total: 3 }, want: '3/0' },
    { tag: 'xx', id: 'only_en', params: {}, want: 'Only here' },
    { tag: 'zz', id: 'hello', params: { name: 'Bo' }, want: 'Hello Bo, Bo!' },
    { tag: 'xx', id: 'nowhere', params: {}, want: 'nowhere' },
    { tag: 'xx', id: 'hello', params: {}, want: 'Hoi {name}' },
    { tag: 'xx', id: 'hello', params: { name: '{count}' }, want: 'Hoi {count}' },
    { tag: 'xx', id: '_language', params: {}, want: '_language' },
  ])('$tag $id $params → $want', ({ tag, id, params, want }) => {
    expect(translate(small, tag, id, params)).toBe(want)
  })

  it('t() reads the language the page shows', () => {
    setLanguage('en')
    expect(t('bubble.water.sub', { count: 3 })).toBe('Glasses today: 3')
    expect(document.documentElement.lang).toBe('en')
    setLanguage('zh-CN')
    expect(t('bubble.water.sub', { count: 3 })).toBe('今天已喝 3 次')
    expect(document.documentElement.lang).toBe('zh-CN')
  })
})

describe('which language', () => {
  it.each([
    { locale: 'zh-CN', want: 'zh-CN' },
    { locale: 'zh_CN.UTF-8', want: 'zh-CN' },
    { locale: 'zh-TW', want: 'zh-CN' },
    { locale: 'zh-Hant-HK', want: 'zh-CN' },
    { locale: 'ZH', want: 'zh-CN' },
    { locale: 'en-US', want: 'en' },
    { locale: 'en_GB@euro', want: 'en' },
    { locale: 'de-DE', want: null },
    { locale: 'C', want: null },
    { locale: 'POSIX', want: null },
    { locale: 'C.UTF-8', want: null },
    { locale: '', want: null },
    { locale: undefined, want: null },
  ])('the locale $locale goes to $want', ({ locale, want }) => {
    expect(matchLocale(locale)).toBe(want)
  })

  it.each([
    { setting: 'system', system: 'zh-CN', browser: 'en-US', want: 'zh-CN' },
    { setting: 'system', system: 'en', browser: 'zh-CN', want: 'en' },
    { setting: 'system', system: 'fr', browser: 'zh-CN', want: 'en' },
    { setting: 'system', system: null, browser: 'zh-CN', want: 'zh-CN' },
    { setting: 'system', system: null, browser: 'de-AT', want: 'en' },
    { setting: 'system', system: null, browser: undefined, want: 'en' },
    { setting: 'en', system: 'zh-CN', browser: 'zh-CN', want: 'en' },
    { setting: 'zh-CN', system: 'en', browser: 'en-US', want: 'zh-CN' },
    { setting: 'fr', system: 'zh-CN', browser: 'zh-CN', want: 'en' },
    { setting: 'zh', system: 'zh-CN', browser: 'zh-CN', want: 'en' },
    { setting: 42, system: 'zh-CN', browser: 'en-US', want: 'zh-CN' },
    { setting: undefined, system: null, browser: 'zh-SG', want: 'zh-CN' },
  ])(
    'setting $setting, system $system, browser $browser → $want',
    ({ setting, system, browser, want }) => {
      expect(resolveLanguage(setting, system, browser)).toBe(want)
    },
  )
})

describe('catalogues', () => {
  const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort()
  const texts = (c: Catalogue) =>
    Object.fromEntries(Object.entries(c).filter(([id]) => id !== '_language')) as Record<
      string,
      unknown
    >

  it('every file of i18n/ is in the page, and the choice lists each by its own name', () => {
    const files = readdirSync(I18N)
      .filter((f) => f.endsWith('.json'))
      .map((f) => f.slice(0, -'.json'.length))
      .sort()
    expect(files).toContain('en')
    expect(files).toContain('zh-CN')
    expect(languageChoices()).toEqual(
      files.map((tag) => ({
        tag,
        name: JSON.parse(readFileSync(resolve(I18N, `${tag}.json`), 'utf8'))._language.name,
      })),
    )
    expect(catalogues['zh-CN']._language.name).toBe('简体中文')
  })

  it.each(Object.keys(catalogues))(
    '%s has the ids and placeholders of en, each a text that is not empty',
    (tag) => {
      const en = texts(catalogues.en)
      const own = texts(catalogues[tag])
      expect(Object.keys(own).sort()).toEqual(Object.keys(en).sort())
      const wrong = Object.entries(own).filter(
        ([id, text]) =>
          typeof text !== 'string' ||
          text.trim() === '' ||
          placeholders(text).join() !== placeholders(en[id] as string).join(),
      )
      expect(wrong).toEqual([])
    },
  )

  it.each(Object.keys(catalogues))(
    '%s.json: _language first, then one member per line sorted by id',
    (tag) => {
      const lines = readFileSync(resolve(I18N, `${tag}.json`), 'utf8').split('\n')
      const ids = lines
        .map((l) => /^ {2}"([^"]+)":/.exec(l)?.[1])
        .filter((id): id is string => id !== undefined)
      expect(ids[0]).toBe('_language')
      const rest = ids.slice(1)
      expect(rest).toEqual([...rest].sort())
      expect(rest).toEqual(Object.keys(texts(catalogues[tag])))
    },
  )

  it('zh-CN holds every Chinese text the page showed before the catalogues', () => {
    const before = JSON.parse(
      readFileSync(resolve(__dirname, 'fixtures/zh-CN-texts.json'), 'utf8'),
    ) as string[]
    const zh = new Set(Object.values(texts(catalogues['zh-CN'])))
    expect(before.filter((text) => !zh.has(text))).toEqual([])
  })
})

describe('default texts', () => {
  const d = defaultSettings()
  it.each([
    { lang: 'zh-CN', stored: d.reminder.water_text, shown: '该喝水了～' },
    { lang: 'en', stored: d.reminder.water_text, shown: 'Time for some water!' },
    { lang: 'en', stored: d.reminder.stretch_text, shown: 'Time to stretch!' },
    { lang: 'en', stored: d.slacking.text, shown: 'Slacking again, huh?' },
    { lang: 'en', stored: '多喝热水', shown: '多喝热水' },
    { lang: 'en', stored: '', shown: '' },
  ])('$stored shows as $shown in $lang', ({ lang, stored, shown }) => {
    setLanguage(lang)
    expect(shownText(stored)).toBe(shown)
  })

  it.each([
    {
      what: 'an edit',
      typed: 'Water, please',
      stored: d.reminder.water_text,
      want: 'Water, please',
    },
    {
      what: 'the shown default typed back',
      typed: 'Time for some water!',
      stored: d.reminder.water_text,
      want: d.reminder.water_text,
    },
    { what: 'emptied', typed: '', stored: d.reminder.water_text, want: '' },
    {
      what: 'a default text over an own one',
      typed: 'Time for some water!',
      stored: 'Drink',
      want: 'Time for some water!',
    },
  ])('in English, $what stores $want', ({ typed, stored, want }) => {
    setLanguage('en')
    expect(storedText(typed, stored)).toBe(want)
  })
})
