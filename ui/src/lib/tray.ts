// The tray icon with its menu, created once per page by the pet window: the preferences, the
// pet, pausing and resuming the reminders, quit. Its texts follow the page's language and the
// pause (the resume entry names the pause's end); the items stay, as the shell keeps a tray
// menu's items and changes only their texts.
import { defaultWindowIcon, Menu, MenuItem, TrayIcon } from '../ipc'
import { language, t } from './i18n'
import { PAUSE_LENGTHS, pauseReminders, pauseState, resumeReminders, resumeText } from './pause'
import { quitApp, showWindowByLabel, togglePet, WINDOW_LABELS } from './windows'

export const TRAY_ID = 'tray'
export const TRAY_TOOLTIP = 'Tovika'

let trayStarted = false
/** Settles with whether the icon was made; null until the first attempt. */
let created: Promise<boolean> | null = null
/** The language and pause of the texts the tray icon shows. */
let shownTexts = ''

function wantedTexts(): string {
  return `${language.value}\n${resumeText(pauseState.value)}`
}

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
    ...(await Promise.all(
      PAUSE_LENGTHS.map(({ length, text }) =>
        MenuItem.new({
          id: `pause-${length}`,
          text: t(text),
          action: () => pauseReminders(length),
        }),
      ),
    )),
    await MenuItem.new({
      id: 'resume',
      text: resumeText(pauseState.value),
      action: () => (pauseState.value.paused ? resumeReminders() : undefined),
    }),
    await MenuItem.new({ id: 'quit', text: t('tray.quit'), action: () => quitApp() }),
  ]
  return Menu.new({ items })
}

async function create(): Promise<boolean> {
  try {
    shownTexts = wantedTexts()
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
  // The language or the pause may have changed while the icon was being made.
  await updateTray()
}

/** Gives the tray icon the texts of the page's language and pause, when it has others. */
export async function updateTray(): Promise<void> {
  if (!created || !(await created)) return
  if (shownTexts === wantedTexts()) return
  shownTexts = wantedTexts()
  try {
    await TrayIcon.update({ id: TRAY_ID, tooltip: TRAY_TOOLTIP, menu: await trayMenu() })
  } catch (err) {
    // Next change tries again.
    shownTexts = ''
    console.warn('update tray failed', err)
  }
}
