// The tray icon with its three-item menu, created once per page by the pet window.
import { defaultWindowIcon, Menu, MenuItem, TrayIcon } from '../ipc'
import { quitApp, showWindowByLabel, togglePet, WINDOW_LABELS } from './windows'

export const TRAY_ID = 'tray'
export const TRAY_TOOLTIP = 'Tovika'

let trayStarted = false

export async function initTray(): Promise<void> {
  if (trayStarted) return
  // Set before anything is created: a failed attempt is not repeated while the page lives.
  trayStarted = true
  try {
    const items = [
      await MenuItem.new({
        id: 'show-preference',
        text: '显示设置',
        action: () => showWindowByLabel(WINDOW_LABELS.PREFERENCE),
      }),
      await MenuItem.new({ id: 'toggle-main', text: '显示 · 隐藏宠物', action: () => togglePet() }),
      await MenuItem.new({ id: 'quit', text: '退出Tovika', action: () => quitApp() }),
    ]
    const menu = await Menu.new({ items })
    const icon = await defaultWindowIcon()
    await TrayIcon.new({
      id: TRAY_ID,
      ...(icon ? { icon } : {}),
      menu,
      tooltip: TRAY_TOOLTIP,
      menuOnLeftClick: true,
    })
  } catch (err) {
    console.warn('init tray failed', err)
  }
}
