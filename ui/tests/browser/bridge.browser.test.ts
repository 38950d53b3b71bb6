// The Windows shell's page bridge in a real Chromium page: the built page with the very bridge
// script Tovika.exe injects (AddScriptToExecuteOnDocumentCreated), a stand-in for the host side of
// `window.chrome.webview` (its postMessage, the host's replies as message events, the host's
// scripts), and behind it bridge_host (tests/shell/bridge_host.cpp): the bridge's origin and
// envelope rules and the real portable Shell with the program's commands. Skipped unless
// TOVIKA_BRIDGE_HOST names that program (CTest's ui_bridge_chromium does).
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { spawn, type ChildProcessByStdio } from 'node:child_process'
import { createInterface } from 'node:readline'
import type { Readable, Writable } from 'node:stream'
import type { BrowserContext, Page } from 'playwright-core'
import { launch, type Browser } from './harness'

const hostProgram = process.env.TOVIKA_BRIDGE_HOST
const ORIGIN = 'https://tovika.localhost'
const ELSEWHERE = 'https://elsewhere.invalid'

type HostRecord = {
  bridge?: Record<string, string>
  post?: string
  script?: string
  dropped?: string
  json?: string
  js?: string
  source?: string
  done?: number
}

interface BridgeWindow {
  webkit: { messageHandlers: { tovika: { postMessage(m: unknown): Promise<unknown> } } }
}

describe.skipIf(!hostProgram)('the Windows bridge in Chromium', () => {
  let host: ChildProcessByStdio<Writable, Readable, null>
  let context: BrowserContext
  let browser: Browser
  const records: HostRecord[] = []
  const sent: { label: string; source: string; cmd: unknown }[] = []
  const pages = new Map<string, Page>()
  // The host's answers reach each page in the order they came.
  const delivery = new Map<string, Promise<unknown>>()
  let bridge: Record<string, string> = {}
  let bridgeReady: () => void
  const ready = new Promise<void>((r) => (bridgeReady = r))

  function toPage(label: string, run: (page: Page) => Promise<unknown>) {
    const page = pages.get(label)
    if (!page) return
    const before = delivery.get(label) ?? Promise.resolve()
    delivery.set(
      label,
      before.then(() => run(page)).catch(() => {}),
    )
  }

  async function until<T>(what: () => T | undefined, timeout = 10000): Promise<T> {
    const end = Date.now() + timeout
    for (;;) {
      const found = what()
      if (found !== undefined && found !== false) return found
      if (Date.now() > end) throw new Error('timed out')
      await new Promise((r) => setTimeout(r, 20))
    }
  }

  /** A page of window `label` at `url`, with the host side of chrome.webview and the bridge. */
  async function open(label: string, url: string, width: number, height: number): Promise<Page> {
    const page = await context.newPage()
    await page.setViewportSize({ width, height })
    await page.exposeBinding('__tovikaHostPost', (source, json: string) => {
      const message = JSON.parse(json) as { message?: { cmd?: unknown } }
      sent.push({ label, source: source.frame.url(), cmd: message.message?.cmd })
      host.stdin.write(JSON.stringify({ label, source: source.frame.url(), json }) + '\n')
    })
    await page.addInitScript(() => {
      const listeners: ((e: { data: unknown }) => void)[] = []
      const w = window as unknown as Record<string, unknown>
      w.chrome = {
        webview: {
          postMessage: (m: unknown) =>
            (w.__tovikaHostPost as (json: string) => void)(JSON.stringify(m)),
          addEventListener: (type: string, fn: (e: { data: unknown }) => void) => {
            if (type === 'message') listeners.push(fn)
          },
          removeEventListener: () => {},
        },
      }
      w.__tovikaHostDeliver = (json: string) => {
        for (const fn of listeners) fn({ data: JSON.parse(json) })
      }
    })
    await page.addInitScript({ content: bridge[label] })
    pages.set(label, page)
    await page.goto(url)
    return page
  }

  beforeAll(async () => {
    host = spawn(hostProgram!, [], { stdio: ['pipe', 'pipe', 'inherit'] })
    createInterface({ input: host.stdout }).on('line', (line) => {
      const r = JSON.parse(line) as HostRecord
      records.push(r)
      if (r.bridge) {
        bridge = r.bridge
        bridgeReady()
      } else if (r.post && r.json) {
        const json = r.json
        toPage(r.post, (page) =>
          page.evaluate(
            (j) =>
              (window as unknown as { __tovikaHostDeliver(j: string): void }).__tovikaHostDeliver(
                j,
              ),
            json,
          ),
        )
      } else if (r.script && r.js) {
        const js = r.js
        toPage(r.script, (page) => page.evaluate(js))
      }
    })
    await ready
    browser = await launch(ORIGIN)
    context = browser.context
    await context.route(`${ELSEWHERE}/**`, (route) =>
      route.fulfill({
        status: 200,
        body: '<!doctype html><title>elsewhere</title>',
        contentType: 'text/html',
      }),
    )
  })

  afterAll(async () => {
    await browser?.close()
    host?.stdin.end()
  })

  it('both pages start and ask the core for their settings through the bridge', async () => {
    const pet = await open('main', `${ORIGIN}/index.html#/`, 320, 360)
    const prefs = await open('preference', `${ORIGIN}/index.html#/preference`, 720, 560)
    await until(() => sent.some((s) => s.label === 'main' && s.cmd === 'get_settings'))
    await until(() => sent.some((s) => s.label === 'preference' && s.cmd === 'get_settings'))
    // The answers came back through the bridge: each page applied the core's theme.
    for (const page of [pet, prefs]) {
      await page.waitForFunction(
        () => document.documentElement.getAttribute('data-theme') === 'journal',
      )
    }
    expect(sent.every((s) => s.source.startsWith(`${ORIGIN}/index.html#/`))).toBe(true)
  })

  it('a setting changed in the preferences reaches the core, and its event the pet page', async () => {
    const prefs = pages.get('preference')!
    const reply = (await prefs.evaluate(async () => {
      const tovika = (window as unknown as BridgeWindow).webkit.messageHandlers.tovika
      const current = (await tovika.postMessage({ cmd: 'get_settings', args: {} })) as {
        value: Record<string, unknown>
      }
      return tovika.postMessage({
        cmd: 'set_settings',
        args: { settings: { ...current.value, theme: 'minimal' } },
      })
    })) as { ok: boolean }
    expect(reply).toEqual({ ok: true, value: null })
    await pages
      .get('main')!
      .waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'minimal')
    expect(records.some((r) => r.script === 'main' && r.js?.includes('"settings-changed"'))).toBe(
      true,
    )
  })

  it('an operation outside the permission set is refused', async () => {
    const reply = await pages.get('main')!.evaluate(() =>
      (window as unknown as BridgeWindow).webkit.messageHandlers.tovika.postMessage({
        cmd: 'shell:process.restart',
      }),
    )
    expect(reply).toEqual({
      ok: false,
      error: 'shell:process.restart not allowed by the permission set',
    })
  })

  it('a message from another origin is dropped unanswered', async () => {
    const page = await open('main', `${ELSEWHERE}/`, 320, 360)
    await page.evaluate(() => {
      const w = window as unknown as BridgeWindow & { __answered?: boolean }
      void w.webkit.messageHandlers.tovika.postMessage({ cmd: 'get_settings' }).then(() => {
        w.__answered = true
      })
    })
    const at = await until(() => {
      const i = records.findIndex((r) => r.dropped === 'main' && r.source === `${ELSEWHERE}/`)
      return i >= 0 ? i : undefined
    })
    // The host has finished with the message, and every answer it gave has reached the page.
    await until(() => records.slice(at).some((r) => r.done !== undefined))
    await delivery.get('main')
    expect(
      await page.evaluate(() => (window as unknown as { __answered?: boolean }).__answered),
    ).toBe(undefined)
    await page.close()
  })
})
