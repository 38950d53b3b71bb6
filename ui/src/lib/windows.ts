// Window operations shared by both pages: show a window by label, hide and show the pet with
// its taskbar entry, quit.
import { appWindow, currentLabel, customWindow, EXIT_COMMAND, exitProcess, invoke } from '../ipc'

export const WINDOW_LABELS = {
  MAIN: 'main',
  PREFERENCE: 'preference',
} as const

export type WindowLabel = (typeof WINDOW_LABELS)[keyof typeof WINDOW_LABELS]

const ignore = () => {}

/** Asks the core to show the window; not awaited, failures are not observed. */
export function showWindowByLabel(label: string): void {
  invoke<null>('show_window_label', { label }).catch(ignore)
}

/** Hides the pet window (only from the pet window's own page) and turns its taskbar entry on. */
export async function hidePet(): Promise<void> {
  if (currentLabel() === WINDOW_LABELS.MAIN) {
    await customWindow.hideWindow().catch(ignore)
  }
  customWindow.setTaskbarVisibility(true).catch(ignore)
}

/** Shows the pet window and turns its taskbar entry off. */
export async function showPet(): Promise<void> {
  showWindowByLabel(WINDOW_LABELS.MAIN)
  customWindow.setTaskbarVisibility(false).catch(ignore)
}

/** Hides the calling (pet) window when it is visible, shows the pet otherwise. */
export async function togglePet(): Promise<void> {
  let visible = false
  try {
    visible = (await appWindow.isVisible()) === true
  } catch {
    // Unknown: showing is the safe way, the pet can always be hidden again.
    visible = false
  }
  if (visible) await hidePet()
  else await showPet()
}

/** Ends the process with code 0; when the shell refuses, closes the calling window instead. */
export async function quitApp(): Promise<void> {
  try {
    await exitProcess(0)
  } catch (err) {
    console.warn(`${EXIT_COMMAND} 不可用，退化为关闭窗口`, err)
    await appWindow.close().catch(ignore)
  }
}
