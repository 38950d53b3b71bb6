// The settings record as the page holds it (same JSON keys as the core's record), the page
// defaults and the theme switch.

export interface ReminderConfig {
  water_enabled: boolean
  water_interval: number
  stretch_enabled: boolean
  stretch_interval: number
  water_text: string
  stretch_text: string
}

export interface PomodoroConfig {
  work_minutes: number
  break_minutes: number
  // Optional for the page until its preferences show them; the core always sends them.
  long_break_minutes?: number
  /** Every n-th completed work phase is followed by the long break; 0 never. */
  long_break_every?: number
}

export interface SlackingConfig {
  enabled: boolean
  blacklist: string[]
  text: string
}

export interface AwayConfig {
  enabled: boolean
  idle_minutes: number
}

/** Working hours: days 'mon' … 'sun', local 'HH:MM' times, an end before the start past midnight. */
export interface ScheduleConfig {
  enabled: boolean
  days: string[]
  start: string
  end: string
}

/** 'system' follows the system's reduced-motion preference; 'on' keeps the pet still always. */
export type StillPet = 'system' | 'on' | 'off'

export interface Settings {
  reminder: ReminderConfig
  pomodoro: PomodoroConfig
  slacking: SlackingConfig
  character: string
  theme: string
  sound_enabled: boolean
  pet_scale: number
  quiet_fullscreen: boolean
  /** Bubbles wait while another program uses a microphone or camera. */
  quiet_in_calls?: boolean
  away: AwayConfig
  still_pet: StillPet | string
  schedule?: ScheduleConfig
  /** 'system' follows the system's language; otherwise a catalogue's tag ('zh-CN', 'en'). */
  language: string
}

export type ThemeId = 'journal' | 'minimal'
export type CharacterId = 'otter' | 'cat' | 'capybara'

/** A fresh record of the page defaults (used before and instead of the core's answer). */
export function defaultSettings(): Settings {
  return {
    reminder: {
      water_enabled: true,
      water_interval: 60,
      stretch_enabled: true,
      stretch_interval: 45,
      water_text: '该喝水了～',
      stretch_text: '起来活动一下吧～',
    },
    pomodoro: {
      work_minutes: 25,
      break_minutes: 5,
      long_break_minutes: 15,
      long_break_every: 0,
    },
    slacking: {
      enabled: true,
      blacklist: ['bilibili', '抖音'],
      text: '你又在摸鱼！',
    },
    character: 'otter',
    theme: 'journal',
    sound_enabled: true,
    pet_scale: 1,
    quiet_fullscreen: true,
    quiet_in_calls: true,
    away: { enabled: true, idle_minutes: 5 },
    still_pet: 'system',
    schedule: {
      enabled: false,
      days: ['mon', 'tue', 'wed', 'thu', 'fri'],
      start: '09:00',
      end: '18:00',
    },
    language: 'system',
  }
}

/** Sets the root element's `data-theme`; the style sheet does the rest. */
export function applyTheme(theme: string): void {
  document.documentElement.setAttribute('data-theme', String(theme))
}

/** The size factor the pet window uses: `pet_scale`, or 1 when it is 0, missing or unusable. */
export function effectiveScale(scale: unknown): number {
  return typeof scale === 'number' && Number.isFinite(scale) && scale > 0 ? scale : 1
}

/**
 * Whether the pet stands still: `still_pet` 'on' or 'off' decides; 'system' (and anything the
 * page does not know) follows the system's reduced-motion preference.
 */
export function stillPetWanted(stillPet: unknown, systemReducedMotion: boolean): boolean {
  if (stillPet === 'on') return true
  if (stillPet === 'off') return false
  return systemReducedMotion
}
