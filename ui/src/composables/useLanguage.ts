// Keeps the page in the language the setting `language` asks for: "system" (the default) asks
// the core which catalogue the system's locale goes to (the browser's language when the core
// cannot be asked), a catalogue's tag is taken as it is.
import { watch } from 'vue'
import { invoke } from '../ipc'
import { language, resolveLanguage, setLanguage } from '../lib/i18n'

async function systemLanguage(): Promise<string | null> {
  try {
    const answer = await invoke<{ system?: unknown } | null>('get_language')
    return typeof answer?.system === 'string' ? answer.system : null
  } catch {
    return null
  }
}

/** Follows `setting()` from now on; answers the effective language (a catalogue tag). */
export function useLanguage(setting: () => unknown) {
  // A later change wins over an answer still on its way for an earlier one.
  let latest = 0
  watch(
    setting,
    async (value) => {
      const ask = ++latest
      const wantsSystem = typeof value !== 'string' || value === 'system'
      const system = wantsSystem ? await systemLanguage() : null
      if (ask !== latest) return
      setLanguage(resolveLanguage(value, system, navigator.language))
    },
    { immediate: true },
  )
  return language
}
