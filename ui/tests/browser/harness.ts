// The browser the accessibility tests drive: Debian's Chromium with a persistent profile, the
// built page served from the program's origin by a route, and a stand-in bridge that records what
// the page sends and answers from a table.
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { extname, join, resolve } from 'node:path'
import { chromium, type BrowserContext, type Page } from 'playwright-core'
import { coreDefaults } from '../support/default-settings'

const dist = process.env.TOVIKA_UI_DIST ?? resolve(__dirname, '../../dist')
const executablePath = process.env.TOVIKA_CHROMIUM ?? '/usr/bin/chromium'
/** Where the page is served from unless a test names another origin. */
export const ORIGIN = 'http://tovika.invalid'

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
}

/** The page's window as the stand-in bridge leaves it. */
export interface PageWindow {
  __TOVIKA__: { label: string; dispatch(event: string, payload: unknown): void }
  __sent: { cmd: string; args: unknown }[]
  webkit: unknown
}

export interface Fake {
  label: string
  settings: Record<string, unknown>
  answers: Record<string, unknown>
}

export interface Browser {
  context: BrowserContext
  close(): Promise<void>
}

/**
 * Chromium with a throwaway profile, serving the built page from `origin` (the program's own
 * scheme stands in for it) and nothing else: every other address is refused unless the test
 * routes it itself afterwards (a later route is asked first).
 */
export async function launch(origin = ORIGIN): Promise<Browser> {
  const profile = mkdtempSync(join(tmpdir(), 'tovika-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    viewport: { width: 320, height: 360 },
  })
  await context.route(`${origin}/**`, async (route) => {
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
    (url) => !url.href.startsWith(origin),
    (route) => route.abort(),
  )
  return {
    context,
    async close() {
      await context.close()
      rmSync(profile, { recursive: true, force: true })
    },
  }
}

/** The core's default record with the chime off, changed by `patch`. */
export function coreSettings(patch: Record<string, unknown>): Record<string, unknown> {
  return { ...coreDefaults(), sound_enabled: false, ...patch }
}

/** Opens the page of window `label` at `route`, with the core answering `fake`. */
export async function openPage(
  context: BrowserContext,
  route: string,
  width: number,
  height: number,
  fake: Fake,
): Promise<Page> {
  fake = { ...fake, answers: { get_language: { system: 'zh-CN' }, ...fake.answers } }
  const page = await context.newPage()
  await page.setViewportSize({ width, height })
  await page.addInitScript((f: Fake) => {
    const w = window as unknown as PageWindow
    w.__TOVIKA__ = { label: f.label } as PageWindow['__TOVIKA__']
    w.__sent = []
    w.webkit = {
      messageHandlers: {
        tovika: {
          postMessage: async (m: { cmd: string; args: unknown }) => {
            w.__sent.push(m)
            if (m.cmd === 'get_settings') return { ok: true, value: f.settings }
            if (m.cmd in f.answers) return { ok: true, value: f.answers[m.cmd] }
            return { ok: true, value: null }
          },
        },
      },
    }
  }, fake)
  await page.goto(`${ORIGIN}/index.html#${route}`)
  await page.waitForFunction(() => document.documentElement.hasAttribute('data-theme'))
  return page
}

/** What the page has sent under `cmd`, oldest first. */
export function sent(page: Page, cmd: string): Promise<unknown[]> {
  return page.evaluate(
    (cmd) =>
      (window as unknown as PageWindow).__sent.filter((m) => m.cmd === cmd).map((m) => m.args),
    cmd,
  )
}

/** Fires a core event into the page. */
export function dispatch(page: Page, event: string, payload: unknown): Promise<void> {
  return page.evaluate(
    ({ event, payload }) => (window as unknown as PageWindow).__TOVIKA__.dispatch(event, payload),
    { event, payload },
  )
}
