// A stand-in for src/ipc.ts: records every command, answers from a table the test fills in and
// lets the test emit core events and pick menu items. The wrappers send the same command names
// as the real module (tests/ipc.test.ts pins those down on the wire).
import { vi } from 'vitest'

export interface Call {
  cmd: string
  args: Record<string, unknown>
}

type Answer = (args: Record<string, unknown>) => unknown

export const calls: Call[] = []
/** Answers by command; a function that throws makes the command fail with what it threw. */
export const answers = new Map<string, Answer>()
const listeners = new Map<string, Set<(e: { event: string; payload: unknown }) => void>>()
export const menus: { items: { id: string; text: string }[]; popups: number }[] = []
const actions = new Map<string, () => unknown>()
export const state = { label: 'main' }

export function resetFake(): void {
  calls.length = 0
  answers.clear()
  listeners.clear()
  menus.length = 0
  actions.clear()
  state.label = 'main'
}

export function answer(cmd: string, fn: Answer | unknown): void {
  answers.set(cmd, typeof fn === 'function' ? (fn as Answer) : () => fn)
}

export function fail(cmd: string, error = `${cmd} refused`): void {
  answers.set(cmd, () => {
    throw error
  })
}

export function sent(cmd?: string): Call[] {
  return cmd ? calls.filter((c) => c.cmd === cmd) : calls
}

export function cmds(): string[] {
  return calls.map((c) => c.cmd)
}

export function emit(event: string, payload: unknown): void {
  for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, payload })
}

export function listenerCount(event: string): number {
  return listeners.get(event)?.size ?? 0
}

export function pickMenuItem(id: string): unknown {
  return actions.get(id)?.()
}

export const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
  calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) })
  const a = answers.get(cmd)
  return a ? a(args) : null
})

export async function listen<T>(
  event: string,
  handler: (e: { event: string; payload: T }) => void,
) {
  let set = listeners.get(event)
  if (!set) listeners.set(event, (set = new Set()))
  const entry = handler as (e: { event: string; payload: unknown }) => void
  set.add(entry)
  return () => {
    listeners.get(event)?.delete(entry)
  }
}

export function currentLabel(): string {
  return state.label
}

export const appWindow = {
  isVisible: () => invoke('shell:window.is_visible'),
  show: () => invoke('shell:window.show'),
  hide: () => invoke('shell:window.hide'),
  close: () => invoke('shell:window.close'),
  setFocus: () => invoke('shell:window.set_focus'),
  startDragging: () => invoke('shell:window.start_dragging'),
  setSize: (width: number, height: number) => invoke('shell:window.set_size', { width, height }),
  setHitRects: (rects: unknown[]) => invoke('shell:window.set_hit_rects', { rects }),
}

export const customWindow = {
  showWindow: () => invoke('plugin:custom-window|show_window'),
  hideWindow: () => invoke('plugin:custom-window|hide_window'),
  setTaskbarVisibility: (visible: boolean) =>
    invoke('plugin:custom-window|set_taskbar_visibility', { visible }),
}

export const autostart = {
  enable: () => invoke('shell:autostart.enable'),
  disable: () => invoke('shell:autostart.disable'),
  isEnabled: () => invoke('shell:autostart.is_enabled'),
}

export const EXIT_COMMAND = 'shell:process.exit'
export const openUrl = (url: string) => invoke('shell:opener.open_url', { url })
export const exitProcess = (code: number) => invoke(EXIT_COMMAND, { code })
export const defaultWindowIcon = () => invoke('shell:app.default_window_icon')

export class MenuItem {
  constructor(
    readonly id: string,
    readonly text: string,
  ) {}
  static async new(o: { id: string; text: string; action?: () => unknown }) {
    await invoke('fake:menu_item.new', { id: o.id, text: o.text })
    if (o.action) actions.set(o.id, o.action)
    return new MenuItem(o.id, o.text)
  }
  toWire() {
    return { id: this.id, text: this.text }
  }
}

export class Menu {
  constructor(readonly items: MenuItem[]) {}
  static async new(o: { items: MenuItem[] }) {
    return new Menu(o.items)
  }
  toWire() {
    return this.items.map((i) => i.toWire())
  }
  async popup() {
    const entry = { items: this.toWire(), popups: 1 }
    menus.push(entry)
    return invoke('shell:menu.popup', { items: this.toWire() })
  }
}

export class TrayIcon {
  static async new(o: {
    id: string
    icon?: unknown
    menu: Menu
    tooltip?: string
    menuOnLeftClick?: boolean
  }) {
    const args: Record<string, unknown> = {
      id: o.id,
      tooltip: o.tooltip,
      menu: o.menu.toWire(),
      menuOnLeftClick: o.menuOnLeftClick,
    }
    if (o.icon) args.icon = 'default'
    await invoke('shell:tray.new', args)
    return new TrayIcon()
  }
  static update(o: { id: string; tooltip: string; menu: Menu }) {
    return invoke('shell:tray.update', { id: o.id, tooltip: o.tooltip, menu: o.menu.toWire() })
  }
}

export function installBridge(): void {}
