// Pure helpers of the break features: the long break's rhythm, working hours as the preferences
// edit them, and the reminders' pause as the core reports it.

/** The week as the settings name its days, Monday first. */
export const WEEK_DAYS = ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'] as const
export type WeekDay = (typeof WEEK_DAYS)[number]

/** The number of pomodoros before a long break the preferences offer when it is switched on. */
export const DEFAULT_LONG_BREAK_EVERY = 4

/**
 * A local time as the settings keep it ("HH:MM", 00:00 … 23:59), from what a time field gives:
 * "9:05" and "09:05:30" are read too; null for anything else.
 */
export function normaliseClockTime(text: unknown): string | null {
  if (typeof text !== 'string') return null
  const m = /^\s*(\d{1,2}):(\d{2})(?::\d{2}(?:\.\d+)?)?\s*$/.exec(text)
  if (!m) return null
  const hours = Number(m[1])
  const minutes = Number(m[2])
  if (hours > 23 || minutes > 59) return null
  return `${String(hours).padStart(2, '0')}:${m[2]}`
}

/**
 * The working days with `day` switched: added or removed, always in the week's order; names the
 * page does not know are dropped.
 */
export function toggleDay(days: readonly string[] | undefined, day: WeekDay): WeekDay[] {
  const now = new Set((days ?? []).filter((d): d is WeekDay => WEEK_DAYS.includes(d as WeekDay)))
  if (now.has(day)) now.delete(day)
  else now.add(day)
  return WEEK_DAYS.filter((d) => now.has(d))
}

/** The reminders' pause as `get_pause` and "pause-changed" report it. */
export interface PauseView {
  paused: boolean
  /** The end, Unix seconds; null while not paused. */
  until: number | null
  /** Chosen "until tomorrow": the pomodoro's end is quiet too. */
  until_tomorrow: boolean
}

export const NOT_PAUSED: Readonly<PauseView> = Object.freeze({
  paused: false,
  until: null,
  until_tomorrow: false,
})

/** Reads a pause report; anything unreadable counts as not paused. */
export function readPause(payload: unknown): PauseView {
  if (!payload || typeof payload !== 'object') return { ...NOT_PAUSED }
  const p = payload as Record<string, unknown>
  if (p.paused !== true) return { ...NOT_PAUSED }
  const until = typeof p.until === 'number' && Number.isFinite(p.until) ? p.until : null
  const untilTomorrow = p.until_tomorrow === true
  // A timed pause names its end; one until tomorrow needs none.
  if (until === null && !untilTomorrow) return { ...NOT_PAUSED }
  return { paused: true, until: untilTomorrow ? null : until, until_tomorrow: untilTomorrow }
}

/** The local wall-clock time of a Unix moment, "HH:MM". */
export function clockTimeOf(unixSecs: number): string {
  const d = new Date(unixSecs * 1000)
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`
}
