// The real bridge module against a stand-in for the webview's script-message handler.
import { beforeEach, describe, expect, it, vi } from 'vitest'

type Post = (message: { cmd: string; args: Record<string, unknown> }) => unknown

let posted: { cmd: string; args: Record<string, unknown> }[] = []
/** What the shell puts on the page's window before any page script runs. */
const win = window as unknown as { __TOVIKA__?: { label: string }; webkit?: unknown }
type Ipc = typeof import('../src/ipc')
let reply: Post = () => ({ ok: true, value: null })

async function loadIpc(label?: string) {
  vi.resetModules()
  win.__TOVIKA__ = label === undefined ? undefined : { label }
  win.webkit = {
    messageHandlers: {
      tovika: {
        postMessage: (m: { cmd: string; args: Record<string, unknown> }) => {
          posted.push(m)
          return Promise.resolve(reply(m))
        },
      },
    },
  }
  return import('../src/ipc')
}

beforeEach(() => {
  posted = []
  reply = () => ({ ok: true, value: null })
})

describe('invoke', () => {
  it.each([
    { name: 'ok with a value', answer: { ok: true, value: { a: 1 } }, resolves: { a: 1 } },
    { name: 'ok without a value', answer: { ok: true }, resolves: null },
    {
      name: 'an error text',
      answer: { ok: false, error: 'unknown command nope' },
      rejects: 'unknown command nope',
    },
    { name: 'a reply that is no object', answer: 42, rejects: 'malformed reply to nope' },
    { name: 'a reply without ok', answer: { value: 1 }, rejects: 'malformed reply to nope' },
  ])('$name', async ({ answer, resolves, rejects }) => {
    const ipc = await loadIpc('main')
    reply = () => answer
    const outcome = await ipc.invoke('nope', { x: 1 }).then(
      (value) => ({ value }),
      (error: unknown) => ({ error }),
    )
    expect(outcome).toEqual(rejects !== undefined ? { error: rejects } : { value: resolves })
    expect(posted).toEqual([{ cmd: 'nope', args: { x: 1 } }])
  })

  it('rejects with a string when the bridge throws or is missing', async () => {
    const ipc = await loadIpc('main')
    reply = () => {
      throw new Error('gone')
    }
    await expect(ipc.invoke('get_settings')).rejects.toBe('gone')
    win.webkit = undefined
    await expect(ipc.invoke('get_settings')).rejects.toBe('bridge unavailable for get_settings')
  })

  it('sends plain copies of reactive records and {} for no arguments', async () => {
    const { reactive } = await import('vue')
    const ipc = await loadIpc('main')
    const record = reactive({ theme: 'minimal', list: ['a'] })
    await ipc.invoke('set_settings', { settings: record })
    await ipc.invoke('get_settings')
    expect(posted[0].args.settings).toEqual({ theme: 'minimal', list: ['a'] })
    expect(Object.getPrototypeOf(posted[0].args.settings)).toBe(Object.prototype)
    expect(posted[1]).toEqual({ cmd: 'get_settings', args: {} })
  })
})

describe('wrappers put the protocol names on the wire', () => {
  it.each([
    ['appWindow.isVisible', (i: Ipc) => i.appWindow.isVisible(), 'shell:window.is_visible', {}],
    ['appWindow.show', (i: Ipc) => i.appWindow.show(), 'shell:window.show', {}],
    ['appWindow.hide', (i: Ipc) => i.appWindow.hide(), 'shell:window.hide', {}],
    ['appWindow.close', (i: Ipc) => i.appWindow.close(), 'shell:window.close', {}],
    ['appWindow.setFocus', (i: Ipc) => i.appWindow.setFocus(), 'shell:window.set_focus', {}],
    [
      'appWindow.startDragging',
      (i: Ipc) => i.appWindow.startDragging(),
      'shell:window.start_dragging',
      {},
    ],
    [
      'appWindow.setSize',
      (i: Ipc) => i.appWindow.setSize(160, 180),
      'shell:window.set_size',
      { width: 160, height: 180 },
    ],
    [
      'appWindow.setHitRects',
      (i: Ipc) => i.appWindow.setHitRects([{ x: 8, y: 16, width: 24, height: 32 }]),
      'shell:window.set_hit_rects',
      { rects: [{ x: 8, y: 16, width: 24, height: 32 }] },
    ],
    [
      'customWindow.showWindow',
      (i: Ipc) => i.customWindow.showWindow(),
      'plugin:custom-window|show_window',
      {},
    ],
    [
      'customWindow.hideWindow',
      (i: Ipc) => i.customWindow.hideWindow(),
      'plugin:custom-window|hide_window',
      {},
    ],
    [
      'customWindow.setTaskbarVisibility',
      (i: Ipc) => i.customWindow.setTaskbarVisibility(true),
      'plugin:custom-window|set_taskbar_visibility',
      { visible: true },
    ],
    ['autostart.enable', (i: Ipc) => i.autostart.enable(), 'shell:autostart.enable', {}],
    ['autostart.disable', (i: Ipc) => i.autostart.disable(), 'shell:autostart.disable', {}],
    ['autostart.isEnabled', (i: Ipc) => i.autostart.isEnabled(), 'shell:autostart.is_enabled', {}],
    [
      'openUrl',
      (i: Ipc) => i.openUrl('https://example.org'),
      'shell:opener.open_url',
      { url: 'https://example.org' },
    ],
    ['exitProcess', (i: Ipc) => i.exitProcess(0), 'shell:process.exit', { code: 0 }],
    ['defaultWindowIcon', (i: Ipc) => i.defaultWindowIcon(), 'shell:app.default_window_icon', {}],
  ])('%s', async (_name, call, cmd, args) => {
    const ipc = await loadIpc('main')
    await call(ipc)
    expect(posted).toEqual([{ cmd, args }])
  })
})

describe('menus and tray', () => {
  it('a popped-up menu sends its items and the shell calls back the picked one', async () => {
    const ipc = await loadIpc('main')
    const picked: string[] = []
    const items = [
      await ipc.MenuItem.new({ id: 'a', text: 'A', action: () => picked.push('a') }),
      await ipc.MenuItem.new({ id: 'b', text: 'B', action: () => picked.push('b') }),
    ]
    const menu = await ipc.Menu.new({ items })
    await menu.popup()
    expect(posted).toEqual([
      {
        cmd: 'shell:menu.popup',
        args: {
          items: [
            { id: 'a', text: 'A' },
            { id: 'b', text: 'B' },
          ],
        },
      },
    ])
    window.__TOVIKA__!.menuAction!('b')
    window.__TOVIKA__!.menuAction!('unknown')
    expect(picked).toEqual(['b'])
  })

  it.each([
    { icon: { width: 32, height: 32, rgba_base64: 'AA==' }, wantIcon: 'default' },
    { icon: null, wantIcon: undefined },
  ])('tray icon with icon $wantIcon', async ({ icon, wantIcon }) => {
    const ipc = await loadIpc('main')
    const menu = await ipc.Menu.new({
      items: [await ipc.MenuItem.new({ id: 'quit', text: 'Q', action: () => {} })],
    })
    await ipc.TrayIcon.new({ id: 'tray', icon, menu, tooltip: 'Tovika', menuOnLeftClick: true })
    const args = posted[0].args
    expect(posted[0].cmd).toBe('shell:tray.new')
    expect(args).toEqual({
      id: 'tray',
      tooltip: 'Tovika',
      menu: [{ id: 'quit', text: 'Q' }],
      menuOnLeftClick: true,
      ...(wantIcon ? { icon: wantIcon } : {}),
    })
  })

  it('a failing menu action is logged, not thrown into the shell', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const ipc = await loadIpc('main')
    await ipc.MenuItem.new({ id: 'x', text: 'X', action: () => Promise.reject('nope') })
    expect(() => window.__TOVIKA__!.menuAction!('x')).not.toThrow()
    await new Promise((r) => setTimeout(r, 0))
    expect(warn).toHaveBeenCalledWith('menu action x failed', 'nope')
  })
})

describe('events and label', () => {
  it('dispatch reaches the listeners registered at that moment, until they unlisten', async () => {
    const ipc = await loadIpc('preference')
    const got: unknown[] = []
    window.__TOVIKA__!.dispatch!('pomodoro-tick', { early: true })
    const un1 = await ipc.listen('pomodoro-tick', (e) => got.push(['1', e.event, e.payload]))
    await ipc.listen('pomodoro-tick', (e) => got.push(['2', e.payload]))
    window.__TOVIKA__!.dispatch!('pomodoro-tick', { remaining_secs: 3 })
    un1()
    window.__TOVIKA__!.dispatch!('pomodoro-tick', { remaining_secs: 2 })
    window.__TOVIKA__!.dispatch!('other', {})
    expect(got).toEqual([
      ['1', 'pomodoro-tick', { remaining_secs: 3 }],
      ['2', { remaining_secs: 3 }],
      ['2', { remaining_secs: 2 }],
    ])
  })

  it('a throwing listener does not stop the others', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const ipc = await loadIpc('main')
    const got: number[] = []
    await ipc.listen('e', () => {
      throw new Error('bad')
    })
    await ipc.listen('e', () => got.push(1))
    window.__TOVIKA__!.dispatch!('e', null)
    expect(got).toEqual([1])
    expect(warn).toHaveBeenCalled()
  })

  it.each([
    ['main', 'main'],
    ['preference', 'preference'],
    [undefined, ''],
  ])('currentLabel with injected %s', async (label, want) => {
    const ipc = await loadIpc(label)
    expect(ipc.currentLabel()).toBe(want)
  })
})
