// The pet's context menu, built anew (in the page's language) for each request and popped up at
// the pointer.
import { Menu, MenuItem } from '../ipc'
import { t } from './i18n'
import { hidePet, quitApp, showWindowByLabel, WINDOW_LABELS } from './windows'

export async function popupPetMenu(): Promise<void> {
  try {
    const items = [
      await MenuItem.new({
        id: 'ctx-settings',
        text: t('menu.settings'),
        action: () => showWindowByLabel(WINDOW_LABELS.PREFERENCE),
      }),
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
