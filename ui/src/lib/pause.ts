// The reminders' pause as the pet page knows it (asked once at start, then followed through
// "pause-changed"), the commands that change it, and the menu entries that offer them in the
// tray and the pet's menu.
import { ref } from 'vue'
import { invoke } from '../ipc'
import { clockTimeOf, NOT_PAUSED, readPause, type PauseView } from './breaks'
import { t } from './i18n'

export type PauseLength = '30m' | '1h' | 'tomorrow'

export const PAUSE_LENGTHS: ReadonlyArray<{ length: PauseLength; text: string }> = [
  { length: '30m', text: 'breaks.menu.pause_30m' },
  { length: '1h', text: 'breaks.menu.pause_1h' },
  { length: 'tomorrow', text: 'breaks.menu.pause_tomorrow' },
]

export const pauseState = ref<PauseView>({ ...NOT_PAUSED })

/** Takes a pause report of the core ("pause-changed", or an answer of the commands). */
export function takePause(payload: unknown): void {
  pauseState.value = readPause(payload)
}

/** Asks the core once; an older core without the command leaves the page unpaused. */
export async function fetchPause(): Promise<void> {
  try {
    takePause(await invoke<PauseView>('get_pause'))
  } catch {
    // nothing paused
  }
}

export async function pauseReminders(length: PauseLength): Promise<void> {
  try {
    takePause(await invoke<PauseView>('pause_reminders', { length }))
  } catch (err) {
    console.warn('pause reminders failed', err)
  }
}

export async function resumeReminders(): Promise<void> {
  try {
    takePause(await invoke<PauseView>('resume_reminders'))
  } catch (err) {
    console.warn('resume reminders failed', err)
  }
}

/** How long the pause holds, in the page's language: "until 14:30", "until tomorrow". */
export function pauseEndText(p: PauseView): string {
  if (p.until_tomorrow) return t('breaks.pause.until_tomorrow')
  return t('breaks.pause.until', { time: p.until === null ? '' : clockTimeOf(p.until) })
}

/**
 * The resume entry: it names the end of the pause that holds. The tray keeps the entry while
 * nothing is paused (a tray menu keeps its items): it then says that the reminders are on, and
 * picking it changes nothing.
 */
export function resumeText(p: PauseView): string {
  return p.paused
    ? t('breaks.menu.resume_until', { end: pauseEndText(p) })
    : t('breaks.menu.reminders_on')
}
