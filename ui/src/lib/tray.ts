// The tray icon with its three-item menu, created once per page by the pet window; its texts
// follow the page's language.
import { defaultWindowIcon, Menu, MenuItem, TrayIcon } from '../ipc'
import { language, t } from './i18n'
import { quitApp, showWindowByLabel, togglePet, WINDOW_LABELS } from './windows'

export const TRAY_ID = 'tray'
export const TRAY_TOOLTIP = 'Tovika'

let trayStarted = false
/** Settles with whether the icon was made; null until the first attempt. */
let created: Promise<boolean> | null = null
/** The language of the texts the tray icon shows. */
let shownLanguage = ''

async function trayMenu(): Promise<Menu> {
  const items = [
    await MenuItem.new({
      id: 'show-preference',
      text: t('tray.settings'),
      action: () => showWindowByLabel(WINDOW_LABELS.PREFERENCE),
    }),
    await MenuItem.new({
      id: 'toggle-main',
      text: t('tray.toggle_pet'),
      action: () => togglePet(),
    }),
    await MenuItem.new({ id: 'quit', text: t('tray.quit'), action: () => quitApp() }),
  ]
  return Menu.new({ items })
}

async function create(): Promise<boolean> {
  try {
    shownLanguage = language.value
    const menu = await trayMenu()
    const icon = await defaultWindowIcon()
    await TrayIcon.new({
      id: TRAY_ID,
      ...(icon ? { icon } : {}),
      menu,
      tooltip: TRAY_TOOLTIP,
      menuOnLeftClick: true,
    })
    return true
  } catch (err) {
    console.warn('init tray failed', err)
    return false
  }
}

export async function initTray(): Promise<void> {
  if (trayStarted) return
  // Set before anything is created: a failed attempt is not repeated while the page lives.
  trayStarted = true
  created = create()
  await created
  // The language may have changed while the icon was being made.
  await updateTray()
}

/** Gives the tray icon the texts of the page's language, when it has others. */
export async function updateTray(): Promise<void> {
  if (!created || !(await created)) return
  if (shownLanguage === language.value) return
  shownLanguage = language.value
  try {
    await TrayIcon.update({ id: TRAY_ID, tooltip: TRAY_TOOLTIP, menu: await trayMenu() })
  } catch (err) {
    // Next change tries again.
    shownLanguage = ''
    console.warn('update tray failed', err)
  }
}
