// The page's only way to the core and to the shell around it.
//
// Page → core: one script-message handler "tovika" that answers every message with
// `{ ok: true, value }` or `{ ok: false, error }`. Core → page: the shell evaluates
// `window.__TOVIKA__.dispatch(event, payload)` and `window.__TOVIKA__.menuAction(id)` in the
// window. The shell injects `window.__TOVIKA__ = { label }` before any page script runs.

export interface EventMessage<T> {
  event: string
  payload: T
}

type Handler = (e: EventMessage<unknown>) => void
type Reply = { ok: true; value?: unknown } | { ok: false; error?: unknown }

interface Bridge {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown> | unknown
}

interface TovikaGlobal {
  label?: string
  dispatch?: (event: string, payload: unknown) => void
  menuAction?: (id: string) => void
}

declare global {
  interface Window {
    __TOVIKA__?: TovikaGlobal
    webkit?: { messageHandlers?: { tovika?: Bridge } }
  }
}

const listeners = new Map<string, Set<Handler>>()
const menuActions = new Map<string, () => unknown>()

function errorText(err: unknown): string {
  if (typeof err === 'string') return err
  if (err instanceof Error) return err.message
  try {
    return JSON.stringify(err) ?? String(err)
  } catch {
    return String(err)
  }
}

function globalObject(): TovikaGlobal {
  const w = window as Window
  if (!w.__TOVIKA__ || typeof w.__TOVIKA__ !== 'object') w.__TOVIKA__ = {}
  return w.__TOVIKA__
}

function dispatch(event: string, payload: unknown): void {
  const set = listeners.get(event)
  if (!set) return
  for (const handler of [...set]) {
    try {
      handler({ event, payload })
    } catch (err) {
      console.warn(`listener of ${event} failed`, err)
    }
  }
}

function menuAction(id: string): void {
  const action = menuActions.get(id)
  if (!action) return
  try {
    const result = action()
    if (result && typeof (result as Promise<unknown>).catch === 'function') {
      ;(result as Promise<unknown>).catch((err) => console.warn(`menu action ${id} failed`, err))
    }
  } catch (err) {
    console.warn(`menu action ${id} failed`, err)
  }
}

/** Installs the entry points the shell calls into. Runs once when this module loads. */
export function installBridge(): void {
  const g = globalObject()
  g.dispatch = dispatch
  g.menuAction = menuAction
}
installBridge()

/**
 * Sends a command and resolves with its result. Rejects with the error STRING (never an Error
 * object): the shell's or the core's own text, or a short text when the bridge is missing or
 * answers something that is not a reply.
 */
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = window.webkit?.messageHandlers?.tovika
  if (!bridge || typeof bridge.postMessage !== 'function') {
    throw `bridge unavailable for ${cmd}`
  }
  // A plain copy: reactive proxies of the page's state cannot cross the bridge.
  let message: { cmd: string; args: Record<string, unknown> }
  try {
    message = JSON.parse(JSON.stringify({ cmd, args: args ?? {} }))
  } catch (err) {
    throw `invalid args for ${cmd}: ${errorText(err)}`
  }
  let reply: unknown
  try {
    reply = await bridge.postMessage(message)
  } catch (err) {
    throw errorText(err)
  }
  if (!reply || typeof reply !== 'object' || typeof (reply as Reply).ok !== 'boolean') {
    throw `malformed reply to ${cmd}`
  }
  const r = reply as Reply
  if (r.ok) return (r.value ?? null) as T
  throw typeof r.error === 'string' ? r.error : errorText(r.error)
}

/** Registers a handler for a core event; resolves with the function that ends it. */
export async function listen<T>(
  event: string,
  handler: (e: EventMessage<T>) => void,
): Promise<() => void> {
  let set = listeners.get(event)
  if (!set) {
    set = new Set()
    listeners.set(event, set)
  }
  // Each registration is its own entry, even for the same function.
  const entry: Handler = (e) => handler(e as EventMessage<T>)
  set.add(entry)
  return () => {
    listeners.get(event)?.delete(entry)
  }
}

/** The label of the window this page runs in ("main" or "preference"). */
export function currentLabel(): string {
  const label = (window as Window).__TOVIKA__?.label
  return typeof label === 'string' ? label : ''
}

/** Operations on the calling window. Sizes are logical pixels. */
export const appWindow = {
  isVisible: () => invoke<boolean>('shell:window.is_visible'),
  show: () => invoke<null>('shell:window.show'),
  hide: () => invoke<null>('shell:window.hide'),
  close: () => invoke<null>('shell:window.close'),
  setFocus: () => invoke<null>('shell:window.set_focus'),
  startDragging: () => invoke<null>('shell:window.start_dragging'),
  setSize: (width: number, height: number) =>
    invoke<null>('shell:window.set_size', { width, height }),
  /** Where the window takes the pointer (logical pixels); the rest lets clicks through. */
  setHitRects: (rects: HitRect[]) => invoke<null>('shell:window.set_hit_rects', { rects }),
}

/** A rectangle of a window's inner area, logical pixels from its top-left corner. */
export interface HitRect {
  x: number
  y: number
  width: number
  height: number
}

/** The program's window-control plugin, acting on the calling window. */
export const customWindow = {
  showWindow: () => invoke<null>('plugin:custom-window|show_window'),
  hideWindow: () => invoke<null>('plugin:custom-window|hide_window'),
  setTaskbarVisibility: (visible: boolean) =>
    invoke<null>('plugin:custom-window|set_taskbar_visibility', { visible }),
}

export const autostart = {
  enable: () => invoke<null>('shell:autostart.enable'),
  disable: () => invoke<null>('shell:autostart.disable'),
  isEnabled: () => invoke<boolean>('shell:autostart.is_enabled'),
}

export const EXIT_COMMAND = 'shell:process.exit'

export function openUrl(url: string): Promise<null> {
  return invoke<null>('shell:opener.open_url', { url })
}

export function exitProcess(code: number): Promise<null> {
  return invoke<null>(EXIT_COMMAND, { code })
}

export interface WindowIcon {
  width: number
  height: number
  rgba_base64: string
}

/** The application's default window icon, or null when the shell has none. */
export function defaultWindowIcon(): Promise<WindowIcon | null> {
  return invoke<WindowIcon | null>('shell:app.default_window_icon')
}

export interface MenuItemOptions {
  id: string
  text: string
  action?: () => unknown
}

export class MenuItem {
  readonly id: string
  readonly text: string

  private constructor(id: string, text: string) {
    this.id = id
    this.text = text
  }

  /** Creates an item; the shell calls back `action` through `menuAction(id)` when it is picked. */
  static async new(options: MenuItemOptions): Promise<MenuItem> {
    if (!options || typeof options.id !== 'string' || typeof options.text !== 'string') {
      throw 'menu item needs a string id and text'
    }
    if (options.action) menuActions.set(options.id, options.action)
    else menuActions.delete(options.id)
    return new MenuItem(options.id, options.text)
  }

  toWire(): { id: string; text: string } {
    return { id: this.id, text: this.text }
  }
}

export class Menu {
  readonly items: MenuItem[]

  private constructor(items: MenuItem[]) {
    this.items = items
  }

  static async new(options: { items: MenuItem[] }): Promise<Menu> {
    return new Menu([...(options?.items ?? [])])
  }

  toWire(): { id: string; text: string }[] {
    return this.items.map((item) => item.toWire())
  }

  /** Pops the menu up at the pointer over the calling window. */
  popup(): Promise<null> {
    return invoke<null>('shell:menu.popup', { items: this.toWire() })
  }
}

export interface TrayIconOptions {
  id: string
  icon?: WindowIcon | null
  menu: Menu
  tooltip?: string
  menuOnLeftClick?: boolean
}

export class TrayIcon {
  readonly id: string

  private constructor(id: string) {
    this.id = id
  }

  static async new(options: TrayIconOptions): Promise<TrayIcon> {
    const args: Record<string, unknown> = {
      id: options.id,
      tooltip: options.tooltip ?? '',
      menu: options.menu.toWire(),
      menuOnLeftClick: options.menuOnLeftClick === true,
    }
    // The shell knows only its own default icon; no icon leaves the member out.
    if (options.icon) args.icon = 'default'
    await invoke<null>('shell:tray.new', args)
    return new TrayIcon(options.id)
  }

  /**
   * Replaces the tooltip and the texts of the menu's items in place (the same item ids; their
   * actions stay). An unknown id is an error answer.
   */
  static update(options: { id: string; tooltip: string; menu: Menu }): Promise<null> {
    return invoke<null>('shell:tray.update', {
      id: options.id,
      tooltip: options.tooltip,
      menu: options.menu.toWire(),
    })
  }
}
