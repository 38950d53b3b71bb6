// The pet's badge with the break features in a real browser (Debian's Chromium): the quiet mark
// of paused reminders, alone and beside a long break's countdown, fits the smallest pet window in
// both languages and themes. Screenshots go to test-artifacts/.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { mkdirSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { windowSize } from '../../src/lib/pet'
import { coreSettings, launch, openPage, type Browser } from './harness'

const artifacts = resolve(__dirname, '../../test-artifacts')

let browser: Browser

beforeAll(async () => {
  mkdirSync(artifacts, { recursive: true })
  browser = await launch()
})

afterAll(async () => {
  await browser?.close()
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
    const page = await openPage(browser.context, '/', width, height, {
      label: 'main',
      settings: coreSettings({ pet_scale: 0.5, theme, language: lang }),
      answers: {
        get_language: { system: lang },
        get_pause: PAUSED,
        get_pomodoro_state: c.pomodoro,
      },
    })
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
