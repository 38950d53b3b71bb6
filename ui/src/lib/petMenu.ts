// The pet's context menu, built anew (in the page's language) for each request and popped up at
// the pointer: the preferences, pausing the reminders (or, while they are paused, resuming them),
// hiding the pet, quit.
import { Menu, MenuItem } from '../ipc'
import { t } from './i18n'
import { PAUSE_LENGTHS, pauseReminders, pauseState, resumeReminders, resumeText } from './pause'
import { hidePet, quitApp, showWindowByLabel, WINDOW_LABELS } from './windows'

export async function popupPetMenu(): Promise<void> {
  try {
    const items = [
      await MenuItem.new({
        id: 'ctx-settings',
        text: t('menu.settings'),
        action: () => showWindowByLabel(WINDOW_LABELS.PREFERENCE),
      }),
      ...(pauseState.value.paused
        ? [
            await MenuItem.new({
              id: 'ctx-resume',
              text: resumeText(pauseState.value),
              action: () => resumeReminders(),
            }),
          ]
        : await Promise.all(
            PAUSE_LENGTHS.map(({ length, text }) =>
              MenuItem.new({
                id: `ctx-pause-${length}`,
                text: t(text),
                action: () => pauseReminders(length),
              }),
            ),
          )),
      await MenuItem.new({
        id: 'ctx-hide',
        text: t('menu.hide'),
        action: () => hidePet(),
      }),
      await MenuItem.new({ id: 'ctx-quit', text: t('menu.quit'), action: () => quitApp() }),
    ]
    const menu = await Menu.new({ items })
    await menu.popup()
  } catch (err) {
    console.warn('context menu failed', err)
  }
}
