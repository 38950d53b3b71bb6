// Accessibility of the built page in Chromium: axe-core (WCAG 2.1 A and AA) over every
// preferences section and the pet with a bubble, in both themes, with and without the system's
// request for more contrast; a walk through the preferences with the keyboard alone; and pictures
// of focused controls in both themes and of every section with more contrast (test-artifacts/, to
// look at). The violations found are written to test-artifacts/axe-figures.json, by section, theme
// and impact, and by rule.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { join, resolve } from 'node:path'
import type { Page } from 'playwright-core'
import { launch, coreSettings, dispatch, openPage, sent, type Browser } from './harness'

const artifacts = resolve(__dirname, '../../test-artifacts')
const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8')

let browser: Browser
const figures: Record<string, Record<string, number>> = {}

beforeAll(async () => {
  mkdirSync(artifacts, { recursive: true })
  browser = await launch()
})

afterAll(async () => {
  await browser?.close()
  writeFileSync(join(artifacts, 'axe-figures.json'), JSON.stringify(figures, null, 2) + '\n')
})

const STATS = {
  today: { pomodoros: 2, water_checkins: 5, slacking_hits: 1 },
  week_pomodoros: [0, 2, 4, 0, 1, 0, 0],
}

/** Thirty days of history, so that the statistics section shows its history panel too. */
const HISTORY = Array.from({ length: 30 }, (_, i) => ({
  date: new Date(Date.UTC(2026, 10, 19 + i)).toISOString().slice(0, 10),
  pomodoros: [0, 3, 5, 1, 0, 8, 2][i % 7]!,
  water_checkins: i % 4,
  slacking_hits: i % 9 === 0 ? 2 : 0,
}))

type Contrast = 'no-preference' | 'more'

async function openPreferences(theme: string, contrast: Contrast = 'no-preference') {
  const page = await openPage(browser.context, '/preference', 720, 560, {
    label: 'preference',
    settings: coreSettings({ theme }),
    answers: {
      get_stats: STATS,
      get_history: HISTORY,
      'shell:autostart.is_enabled': true,
      get_desktop_session: { native_wayland: true },
    },
  })
  await page.emulateMedia({ contrast })
  await page.waitForSelector('.nav-item')
  return page
}

interface Violation {
  id: string
  impact: string
  nodes: string[]
}

/** axe-core's WCAG 2.1 A and AA violations of the page as it stands. */
async function audit(page: Page): Promise<Violation[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: AXE })
  return page.evaluate(async () => {
    const axe = (
      window as unknown as {
        axe: {
          run(
            ctx: Document,
            opts: object,
          ): Promise<{
            violations: { id: string; impact: string; nodes: { target: string[] }[] }[]
          }>
        }
      }
    ).axe
    const result = await axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
      resultTypes: ['violations'],
    })
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      nodes: v.nodes.map((n) => n.target.join(' ')),
    }))
  })
}

/** Keeps the number of elements in violation by impact, and by rule as "rule (impact)". */
function record(key: string, violations: Violation[]) {
  const counts: Record<string, number> = {}
  for (const v of violations) {
    counts[v.impact] = (counts[v.impact] ?? 0) + v.nodes.length
    counts[`${v.id} (${v.impact})`] = v.nodes.length
  }
  figures[key] = counts
}

/** The violations a test fails on: critical and serious ones, contrast only when asked for. */
function blocking(violations: Violation[], contrast: Contrast): Violation[] {
  return violations.filter(
    (v) =>
      (v.impact === 'critical' || v.impact === 'serious') &&
      !(v.id === 'color-contrast' && contrast === 'no-preference'),
  )
}

const SECTIONS: [string, string][] = [
  ['reminder', '提醒'],
  ['pomodoro', '番茄钟'],
  ['slacking', '摸鱼检测'],
  ['character', '角色与主题'],
  ['stats', '统计'],
  ['about', '关于'],
]

const CASES = ['journal', 'minimal'].flatMap((theme) =>
  (['no-preference', 'more'] as const).map((contrast) => [theme, contrast] as const),
)

describe('axe', () => {
  it.each(CASES)('every preferences section in %s, contrast %s', async (theme, contrast) => {
    const page = await openPreferences(theme, contrast)
    const failures: Record<string, Violation[]> = {}
    for (const [id, text] of SECTIONS) {
      await page.locator('.nav-item', { hasText: text }).click()
      if (id === 'stats') await page.waitForSelector('.history svg')
      if (id === 'slacking') await page.waitForSelector('.wayland-note')
      await page.mouse.move(0, 559)
      if (contrast === 'more')
        await page.screenshot({ path: join(artifacts, `contrast-${id}-${theme}.png`) })
      const violations = await audit(page)
      record(`${id} ${theme} ${contrast}`, violations)
      const bad = blocking(violations, contrast)
      if (bad.length) failures[id] = bad
    }
    await page.close()
    expect(failures).toEqual({})
  })

  it.each(CASES)('the pet with a bubble in %s, contrast %s', async (theme, contrast) => {
    const page = await openPage(browser.context, '/', 320, 360, {
      label: 'main',
      settings: coreSettings({ theme }),
      answers: { get_pomodoro_state: { phase: 'idle', remaining_secs: 0, running: false } },
    })
    await page.emulateMedia({ contrast })
    await page.waitForSelector('.pet-anim')
    await dispatch(page, 'reminder-fired', { kind: 'water', text: '该喝水了～', count_today: 3 })
    await page.waitForSelector('.bubble .btn')
    await page.waitForTimeout(650) // the jump is over
    const violations = await audit(page)
    record(`pet ${theme} ${contrast}`, violations)
    await page.close()
    expect(blocking(violations, contrast)).toEqual([])
  })
})

/** What has the focus: its role (or tag) and its name or text, as "role name". */
function focused(page: Page): Promise<string> {
  return page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null
    if (!el || el === document.body) return 'body'
    const role = el.getAttribute('role') ?? el.tagName.toLowerCase()
    const ids = el.getAttribute('aria-labelledby')
    const name = ids
      ? ids
          .split(' ')
          .map((id) => document.getElementById(id)?.textContent?.trim())
          .join(' ')
      : (el.getAttribute('aria-label') ?? el.textContent ?? '').trim()
    return `${role} ${name}`.trim()
  })
}

async function settingsSent(page: Page): Promise<Record<string, Record<string, unknown>>[]> {
  return (await sent(page, 'set_settings')).map(
    (a) => (a as { settings: Record<string, Record<string, unknown>> }).settings,
  )
}

describe('keyboard walk', () => {
  it('Tab reaches a tab, the panel, fields and switches in the order seen; arrows change section; Space and Enter flip a switch that reaches the core', async () => {
    const page = await openPreferences('journal')
    await page.keyboard.press('Tab')
    expect(await focused(page)).toBe('tab 提醒')
    await page.keyboard.press('ArrowDown')
    expect(await focused(page)).toBe('tab 番茄钟')
    expect(await page.locator('.panel-head').textContent()).toBe('番茄钟')
    await page.keyboard.press('ArrowUp')
    expect(await focused(page)).toBe('tab 提醒')

    const walk: string[] = []
    for (let i = 0; i < 13; i++) {
      await page.keyboard.press('Tab')
      walk.push(await focused(page))
    }
    expect(walk).toEqual([
      'tabpanel 提醒',
      'input 喝水提醒：每 60 分钟',
      'switch 喝水提醒',
      'input 喝水提醒文案',
      'input 起身活动提醒：每 45 分钟',
      'switch 起身活动提醒',
      'input 起身活动提醒文案',
      'switch 提醒音效',
      'switch 全屏时安静',
      'switch 通话时安静',
      'input 离开时暂停：闲置 5 分钟',
      'switch 离开时暂停',
      'switch 只在工作时间提醒',
    ])

    // Back to the water switch: Space turns it off, Enter on again; each reaches the core.
    for (let i = 0; i < 10; i++) await page.keyboard.press('Shift+Tab')
    expect(await focused(page)).toBe('switch 喝水提醒')
    await page.keyboard.press('Space')
    expect(await page.locator('.switch').first().getAttribute('aria-checked')).toBe('false')
    await page.waitForTimeout(400)
    expect((await settingsSent(page)).map((s) => s.reminder.water_enabled)).toEqual([false])
    await page.keyboard.press('Enter')
    await page.waitForTimeout(400)
    expect((await settingsSent(page)).map((s) => s.reminder.water_enabled)).toEqual([false, true])
    await page.close()
  })

  it('the panel scrolls from the keyboard; a card and a tag are chosen with the arrows', async () => {
    const page = await openPreferences('minimal')
    await page.keyboard.press('Tab')
    await page.keyboard.press('End')
    expect(await focused(page)).toBe('tab 关于')
    await page.keyboard.press('ArrowUp')
    await page.keyboard.press('ArrowUp')
    expect(await focused(page)).toBe('tab 角色与主题')
    await page.keyboard.press('Tab')
    expect(await focused(page)).toBe('tabpanel 角色与主题')
    await page.keyboard.press('End')
    await page.waitForFunction(() => document.querySelector('.pref-content')!.scrollTop > 0)
    await page.keyboard.press('Home')
    await page.waitForFunction(() => document.querySelector('.pref-content')!.scrollTop === 0)

    await page.keyboard.press('Tab')
    expect(await focused(page)).toBe('radio 水獭')
    await page.keyboard.press('ArrowRight')
    expect(await focused(page)).toBe('radio 猫')
    await page.keyboard.press('Tab')
    expect(await focused(page)).toBe('radio 极简风')
    await page.keyboard.press('Tab')
    expect(await focused(page)).toBe('radio 标准')
    await page.keyboard.press('ArrowLeft')
    await page.waitForTimeout(400)
    expect((await settingsSent(page)).map((s) => [s.character, s.pet_scale])).toEqual([
      ['cat', 0.75],
    ])
    await page.close()
  })
})

/**
 * The focus ring of the focused element: its style and width, and its contrast against the
 * background it is drawn on (the first ancestor with an opaque background).
 */
function ring(page: Page): Promise<{ style: string; width: number; contrast: number }> {
  return page.evaluate(() => {
    const el = document.activeElement as HTMLElement
    const cs = getComputedStyle(el)
    const rgb = (c: string) => (c.match(/[\d.]+/g) ?? []).map(Number)
    const lum = (c: number[]) => {
      const [r, g, b] = c.slice(0, 3).map((v) => {
        const s = v / 255
        return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4
      })
      return 0.2126 * r + 0.7152 * g + 0.0722 * b
    }
    let under: Element | null = el.parentElement
    let bg = [255, 255, 255]
    while (under) {
      const c = rgb(getComputedStyle(under).backgroundColor)
      if (c.length === 3 || (c.length === 4 && c[3] === 1)) {
        bg = c
        break
      }
      under = under.parentElement
    }
    const a = lum(rgb(cs.outlineColor))
    const b = lum(bg)
    return {
      style: cs.outlineStyle,
      width: parseFloat(cs.outlineWidth),
      contrast: (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05),
    }
  })
}

describe('focus rings', () => {
  // Each control: the section, how many Tabs from the panel reach it, and its picture's name.
  const STOPS: [string, number, string][] = [
    ['提醒', 0, 'tab'],
    ['提醒', 1, 'panel'],
    ['提醒', 2, 'field'],
    ['提醒', 3, 'switch'],
    ['摸鱼检测', 3, 'remove'],
    ['角色与主题', 2, 'card'],
    ['角色与主题', 4, 'tag'],
    ['关于', 6, 'link'],
    ['关于', 7, 'uninstall'],
  ]

  it.each(CASES)(
    'every kind of control in %s, contrast %s: 3:1 or more',
    async (theme, contrast) => {
      const page = await openPreferences(theme, contrast)
      const seen: Record<string, { style: string; width: number; contrast: number }> = {}
      for (const [section, tabs, what] of STOPS) {
        await page.locator('.nav-item', { hasText: section }).click()
        // From the keyboard: a key pressed before the focus moves makes it :focus-visible.
        await page.keyboard.press('Shift')
        await page.locator('[role="tab"][aria-selected="true"]').focus()
        for (let i = 0; i < tabs; i++) await page.keyboard.press('Tab')
        seen[what] = await ring(page)
        if (contrast === 'no-preference') {
          const box = await page.evaluate(() => {
            const r = document.activeElement!.getBoundingClientRect()
            return { x: r.x, y: r.y, width: r.width, height: r.height }
          })
          const pad = 14
          await page.screenshot({
            path: join(artifacts, `focus-${theme}-${what}.png`),
            clip: {
              x: Math.max(0, box.x - pad),
              y: Math.max(0, box.y - pad),
              width: Math.min(720, box.width + 2 * pad),
              height: Math.min(560, box.height + 2 * pad),
            },
          })
        }
      }
      await page.close()
      const weak = Object.entries(seen).filter(
        ([, r]) => r.style !== 'solid' || r.width < 2 || r.contrast < 3,
      )
      expect(weak).toEqual([])
    },
  )

  it.each(['journal', 'minimal'])('the pet and a bubble button in %s', async (theme) => {
    const page = await openPage(browser.context, '/', 320, 360, {
      label: 'main',
      settings: coreSettings({ theme }),
      answers: { get_pomodoro_state: { phase: 'idle', remaining_secs: 0, running: false } },
    })
    await page.waitForSelector('.pet-anim')
    await dispatch(page, 'reminder-fired', { kind: 'water', text: '该喝水了～', count_today: 3 })
    await page.waitForSelector('.bubble .btn')
    await page.waitForTimeout(650)
    // The bubble did not take the focus; Tab reaches its buttons, then the pet.
    expect(await focused(page)).toBe('body')
    expect(await page.locator('[role="status"]').textContent()).toBe('该喝水了～ 今天已喝 3 次')
    await page.keyboard.press('Tab')
    expect(await focused(page)).toBe('button 喝了')
    const button = await ring(page)
    await page.addStyleTag({ content: 'html{background:#dfe6ee}' })
    await page.screenshot({ path: join(artifacts, `focus-pet-bubble-${theme}.png`) })
    await page.keyboard.press('Tab')
    await page.keyboard.press('Tab')
    expect(await focused(page)).toBe('button 水獭：开始番茄钟')
    await page.screenshot({ path: join(artifacts, `focus-pet-${theme}.png`) })
    await page.keyboard.press('Enter')
    await page.waitForFunction(() =>
      (window as unknown as { __sent: { cmd: string }[] }).__sent.some(
        (m) => m.cmd === 'start_pomodoro',
      ),
    )
    await page.close()
    expect(button.contrast).toBeGreaterThanOrEqual(3)
  })
})
