// What the pet page does with the core's events: the settings broadcast, reminders, slacking
// alerts and the end of a pomodoro phase (a chime when sound is on, a bubble, the jump that
// comes with it), and the ticks of the countdown. The bubbles speak the page's language as it is
// when they pop up; a stored default text shows as that language's default.
import type { BubbleAction } from '../components/PetBubble.vue'
import { invoke } from '../ipc'
import { playChime } from '../lib/chime'
import { shownText, t } from '../lib/i18n'
import { applyTheme, type Settings } from '../lib/settings'
import type { useSettingsStore } from '../stores/settings'

interface Bubbles {
  show(text: string, sub: string | null, actions: BubbleAction[]): void
  hide(): void
}

interface PomodoroCopy {
  set(phase: string, remainingSecs: number, running: boolean, longBreak?: boolean): void
  tick(payload: { phase?: unknown; remaining_secs?: unknown }): void
}

export function usePetReactions(
  store: ReturnType<typeof useSettingsStore>,
  bubbles: Bubbles,
  pomodoro: PomodoroCopy,
) {
  function chime(kind: 'reminder' | 'slacking') {
    if (store.settings.sound_enabled === true) playChime(kind)
  }

  function snooze(kind: 'water' | 'stretch') {
    invoke<null>('snooze_reminder', { kind, minutes: 10 }).catch(() => {})
    bubbles.hide()
  }

  function onSettingsChanged(payload: unknown) {
    if (!payload || typeof payload !== 'object' || Array.isArray(payload)) return
    const next = payload as Settings
    store.settings = next
    applyTheme(next.theme)
  }

  function onReminder(payload: { kind?: unknown; text?: unknown; count_today?: unknown }) {
    const text = shownText(String(payload?.text ?? ''))
    chime('reminder')
    if (payload?.kind === 'water') {
      bubbles.show(text, t('bubble.water.sub', { count: String(payload.count_today ?? 0) }), [
        {
          label: t('bubble.water.done'),
          primary: true,
          onClick: async () => {
            try {
              await invoke<number>('checkin_water')
            } catch (err) {
              console.warn('checkin_water failed', err)
            }
            bubbles.hide()
          },
        },
        { label: t('bubble.snooze'), onClick: () => snooze('water') },
      ])
    } else {
      bubbles.show(text, null, [
        { label: t('bubble.ok'), primary: true, onClick: bubbles.hide },
        { label: t('bubble.snooze'), onClick: () => snooze('stretch') },
      ])
    }
  }

  function onSlacking(payload: { app_name?: unknown; text?: unknown }) {
    chime('slacking')
    bubbles.show(
      shownText(String(payload?.text ?? '')),
      t('bubble.slacking.sub', { app: String(payload?.app_name ?? '') }),
      [{ label: t('bubble.slacking.back'), primary: true, onClick: bubbles.hide }],
    )
  }

  function onTick(payload: { phase?: unknown; remaining_secs?: unknown }) {
    pomodoro.tick(payload)
  }

  function onFinished(payload: { phase?: unknown; long_break?: unknown; quiet?: unknown }) {
    // After "work" it tells whether the break that begins is the long one, after "break" whether
    // the break that ended was.
    const long = payload?.long_break === true
    // The reminders are paused until tomorrow: the new phase shows, with no chime and no bubble.
    const quiet = payload?.quiet === true
    if (!quiet) chime('reminder')
    if (payload?.phase === 'work') {
      const b = long
        ? store.settings.pomodoro?.long_break_minutes
        : store.settings.pomodoro?.break_minutes
      const minutes = typeof b === 'number' && Number.isFinite(b) ? b : 0
      pomodoro.set('break', minutes * 60, true, long)
      if (quiet) return
      bubbles.show(t(long ? 'breaks.bubble.long_break' : 'bubble.work_done', { minutes }), null, [
        { label: t('bubble.ok'), primary: true, onClick: bubbles.hide },
      ])
    } else {
      pomodoro.set('idle', 0, false)
      if (quiet) return
      bubbles.show(t(long ? 'breaks.bubble.long_break_done' : 'bubble.break_done'), null, [
        { label: t('bubble.break_done.back'), primary: true, onClick: bubbles.hide },
      ])
    }
  }

  return { onSettingsChanged, onReminder, onSlacking, onTick, onFinished }
}
