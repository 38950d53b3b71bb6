// The pet's badge with the break features in a real browser (Debian's Chromium): the quiet mark
// of paused reminders, alone and beside a long break's countdown, fits the smallest pet window in
// both languages and themes. Screenshots go to test-artifacts/.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { extname, join, resolve } from 'node:path'
import { chromium, type BrowserContext } from 'playwright-core'
import { coreDefaults } from '../support/default-settings'
import { windowSize } from '../../src/lib/pet'

const dist = process.env.TOVIKA_UI_DIST ?? resolve(__dirname, '../../dist')
const executablePath = process.env.TOVIKA_CHROMIUM ?? '/usr/bin/chromium'
const artifacts = resolve(__dirname, '../../test-artifacts')
const ORIGIN = 'http://tovika.invalid'
const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
}

let context: BrowserContext
let profile: string

beforeAll(async () => {
  profile = mkdtempSync(join(tmpdir(), 'tovika-chromium-'))
  mkdirSync(artifacts, { recursive: true })
  context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
    ],
  })
  await context.route(`${ORIGIN}/**`, async (route) => {
    const path = new URL(route.request().url()).pathname
    const file = join(dist, path === '/' ? 'index.html' : path)
    if (!file.startsWith(dist) || !existsSync(file)) return route.fulfill({ status: 404, body: '' })
    await route.fulfill({
      status: 200,
      body: readFileSync(file),
      contentType: TYPES[extname(file)] ?? 'application/octet-stream',
    })
  })
  await context.route(
    (url) => !url.href.startsWith(ORIGIN),
    (route) => route.abort(),
  )
})

afterAll(async () => {
  await context?.close()
  if (profile) rmSync(profile, { recursive: true, force: true })
})

const PAUSED = { paused: true, until: null, until_tomorrow: true }
const LONG_BREAK = { phase: 'break', remaining_secs: 899, running: true, long_break: true }
const IDLE = { phase: 'idle', remaining_secs: 0, running: false, long_break: false }

describe('badge', () => {
  it.each(
    ['zh-CN', 'en'].flatMap((lang) =>
      ['journal', 'minimal'].flatMap((theme) =>
        [
          { name: 'paused', pomodoro: IDLE },
          { name: 'paused-long-break', pomodoro: LONG_BREAK },
        ].map((c) => [lang, theme, c] as const),
      ),
    ),
  )('%s, %s: %o fits the half-size pet window', async (lang, theme, c) => {
    const { width, height } = windowSize(0.5)
    const page = await context.newPage()
    await page.setViewportSize({ width, height })
    const settings = {
      ...coreDefaults(),
      sound_enabled: false,
      pet_scale: 0.5,
      theme,
      language: lang,
    }
    const answers: Record<string, unknown> = {
      get_language: { system: lang },
      get_pause: PAUSED,
      get_pomodoro_state: c.pomodoro,
    }
    await page.addInitScript(
      ({ settings, answers }) => {
        const w = window as unknown as Record<string, unknown>
        w.__TOVIKA__ = { label: 'main' }
        w.webkit = {
          messageHandlers: {
            tovika: {
              postMessage: async (m: { cmd: string }) => {
                if (m.cmd === 'get_settings') return { ok: true, value: settings }
                if (m.cmd in answers) return { ok: true, value: answers[m.cmd] }
                return { ok: true, value: null }
              },
            },
          },
        }
      },
      { settings, answers },
    )
    await page.goto(`${ORIGIN}/index.html#/`)
    await page.waitForSelector('.pomo-bubble .pause-note')
    await page.addStyleTag({ content: 'html{background:#dfe6ee}' })
    const box = await page.locator('.pomo-bubble').boundingBox()
    expect(box).not.toBeNull()
    expect(box!.x).toBeGreaterThanOrEqual(0)
    expect(box!.x + box!.width).toBeLessThanOrEqual(width)
    expect(box!.y).toBeGreaterThanOrEqual(0)
    // One line: the mark never wraps under the countdown.
    expect(box!.height).toBeLessThan(30)
    await page.screenshot({ path: join(artifacts, `badge-${c.name}-${lang}-${theme}.png`) })
    await page.close()
  })
})
