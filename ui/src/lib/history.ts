// The daily history as the statistics section shows it: the records of `get_history`, the chart's
// periods, the day with the most pomodoros, the current streak and the period's totals.
import { t } from './i18n'

export interface DayRecord {
  date: string // "YYYY-MM-DD", the local calendar day
  pomodoros: number
  water_checkins: number
  slacking_hits: number
}

export type Series = 'pomodoros' | 'water_checkins' | 'slacking_hits'

/** The periods the chart shows, in days. */
export const PERIODS = [7, 30] as const
export type Period = (typeof PERIODS)[number]

/** How many days the section asks for: enough for the longest streak worth telling. */
export const HISTORY_DAYS = 400

const DATE_RE = /^(\d{4})-(\d{2})-(\d{2})$/

function count(v: unknown): number {
  return typeof v === 'number' && Number.isFinite(v) && v > 0 ? Math.floor(v) : 0
}

/**
 * The records the page can trust, oldest first: entries that are not a dated object are dropped
 * and counters that are not counts read as 0.
 */
export function cleanRecords(value: unknown): DayRecord[] {
  if (!Array.isArray(value)) return []
  const out: DayRecord[] = []
  for (const r of value) {
    if (!r || typeof r !== 'object' || typeof r.date !== 'string' || !DATE_RE.test(r.date)) continue
    out.push({
      date: r.date,
      pomodoros: count(r.pomodoros),
      water_checkins: count(r.water_checkins),
      slacking_hits: count(r.slacking_hits),
    })
  }
  return out.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0))
}

/** The history with today's entry replaced by today's live counts (the statistics' `today`). */
export function withToday(
  records: readonly DayRecord[],
  today: Omit<DayRecord, 'date'> | null | undefined,
): DayRecord[] {
  if (!today || records.length === 0) return [...records]
  const last = records[records.length - 1]!
  return [
    ...records.slice(0, -1),
    {
      date: last.date,
      pomodoros: count(today.pomodoros),
      water_checkins: count(today.water_checkins),
      slacking_hits: count(today.slacking_hits),
    },
  ]
}

/** The last `days` records (the history ends with today). */
export function lastDays(records: readonly DayRecord[], days: number): DayRecord[] {
  return records.slice(Math.max(0, records.length - days))
}

export function totals(records: readonly DayRecord[]): Record<Series, number> {
  const sum = { pomodoros: 0, water_checkins: 0, slacking_hits: 0 }
  for (const r of records) {
    sum.pomodoros += r.pomodoros
    sum.water_checkins += r.water_checkins
    sum.slacking_hits += r.slacking_hits
  }
  return sum
}

/** The day with the most pomodoros (the latest of equals), or null when none has any. */
export function bestDay(records: readonly DayRecord[]): DayRecord | null {
  let best: DayRecord | null = null
  for (const r of records) if (r.pomodoros > 0 && (!best || r.pomodoros >= best.pomodoros)) best = r
  return best
}

/**
 * The current streak: the days in a row, up to today, with at least one pomodoro. A today without
 * one yet does not break it: it then counts up to yesterday.
 */
export function currentStreak(records: readonly DayRecord[]): number {
  let i = records.length - 1
  if (i >= 0 && records[i]!.pomodoros === 0) i--
  let n = 0
  for (; i >= 0 && records[i]!.pomodoros > 0; i--) n++
  return n
}

export function hasAnyCount(records: readonly DayRecord[]): boolean {
  return records.some((r) => r.pomodoros > 0 || r.water_checkins > 0 || r.slacking_hits > 0)
}

/** A "YYYY-MM-DD" as a local date (midnight). */
export function localDate(date: string): Date {
  const m = DATE_RE.exec(date)
  if (!m) return new Date(NaN)
  return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]))
}

/** "12月3日" or "Dec 3": the day as the language writes a short date. */
export function shortDate(date: string, lang: string): string {
  const d = localDate(date)
  if (Number.isNaN(d.getTime())) return date
  return new Intl.DateTimeFormat(lang, { month: 'short', day: 'numeric' }).format(d)
}

/** The week day's short name from the catalogue ("周一", "Mon"). */
export function weekdayName(date: string): string {
  const day = localDate(date).getDay() // 0 = Sunday
  return t(`prefs.stats.day.${day === 0 ? 7 : day}`)
}

/**
 * The label under each bar: every day's week day in a week; in a month the day's date under every
 * seventh bar counted back from today (today's included), the others empty.
 */
export function axisLabels(records: readonly DayRecord[], lang: string): string[] {
  if (records.length <= 7) return records.map((r) => weekdayName(r.date))
  const last = records.length - 1
  return records.map((r, i) => ((last - i) % 7 === 0 ? shortDate(r.date, lang) : ''))
}

/** The name proposed for an export: the program's name and today's date. */
export function exportFileName(today: string): string {
  return `tovika-stats-${DATE_RE.test(today) ? today : 'export'}.csv`
}
