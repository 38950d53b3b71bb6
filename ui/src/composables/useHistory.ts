// The statistics section's history: fetched when the section opens (never before the first
// paint), the answer to the latest request kept; and the export to a file the user picks with the
// system's save dialog.
import { ref } from 'vue'
import { invoke } from '../ipc'
import { HISTORY_DAYS, cleanRecords, exportFileName, type DayRecord } from '../lib/history'
import { t } from '../lib/i18n'

/** What the last export did: written to `path`, cancelled by the user, or failed with `error`. */
export type ExportResult =
  { kind: 'written'; path: string } | { kind: 'cancelled' } | { kind: 'failed'; error: string }

export function useHistory() {
  const records = ref<DayRecord[]>([])
  const failed = ref(false)
  const exporting = ref(false)
  let latest = 0

  async function fetch(): Promise<void> {
    const request = ++latest
    try {
      const result = await invoke<unknown>('get_history', { days: HISTORY_DAYS })
      if (request !== latest) return
      records.value = cleanRecords(result)
      failed.value = false
    } catch (err) {
      console.warn('get_history failed', err)
      if (request !== latest) return
      records.value = []
      failed.value = true
    }
  }

  /** Asks where to write, then writes the whole history and today there. One at a time. */
  async function exportStats(): Promise<ExportResult | null> {
    if (exporting.value) return null
    exporting.value = true
    try {
      const today = records.value[records.value.length - 1]?.date ?? ''
      const path = await invoke<string | null>('shell:dialog.save', {
        title: t('prefs.history.export.title'),
        name: exportFileName(today),
        filters: [
          { name: t('prefs.history.export.csv'), patterns: ['*.csv'] },
          { name: t('prefs.history.export.json'), patterns: ['*.json'] },
        ],
      })
      if (typeof path !== 'string' || path === '') return { kind: 'cancelled' }
      await invoke('export_stats', { path })
      return { kind: 'written', path }
    } catch (err) {
      console.warn('export failed', err)
      return { kind: 'failed', error: typeof err === 'string' ? err : String(err) }
    } finally {
      exporting.value = false
    }
  }

  return { records, failed, exporting, fetch, exportStats }
}
