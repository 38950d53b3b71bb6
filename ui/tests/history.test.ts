import { describe, expect, it } from 'vitest'
import {
  axisLabels,
  bestDay,
  cleanRecords,
  currentStreak,
  withToday,
  type DayRecord,
} from '../src/lib/history'

const day = (date: string, pomodoros = 0, water_checkins = 0, slacking_hits = 0): DayRecord => ({
  date,
  pomodoros,
  water_checkins,
  slacking_hits,
})

describe('the history as the page reads it', () => {
  it('keeps dated records only, sorted, with counters that are counts', () => {
    expect(
      cleanRecords([
        day('2026-12-02', 3),
        { date: '2026-12-01', pomodoros: -1, water_checkins: 2.7, slacking_hits: '4' },
        { date: '12/03/2026', pomodoros: 1 },
        null,
        'x',
        { pomodoros: 1 },
      ]),
    ).toEqual([day('2026-12-01', 0, 2, 0), day('2026-12-02', 3)])
    expect(cleanRecords({ date: '2026-12-01' })).toEqual([])
  })

  it("puts today's live counts in the last record", () => {
    const records = [day('2026-12-17', 1), day('2026-12-18', 1)]
    expect(withToday(records, { pomodoros: 4, water_checkins: 2, slacking_hits: 1 })).toEqual([
      day('2026-12-17', 1),
      day('2026-12-18', 4, 2, 1),
    ])
    expect(withToday(records, null)).toEqual(records)
    expect(withToday([], { pomodoros: 4, water_checkins: 0, slacking_hits: 0 })).toEqual([])
  })

  it.each([
    { name: 'nothing', pomodoros: [], streak: 0 },
    { name: 'today only', pomodoros: [0, 0, 2], streak: 1 },
    { name: 'a gap ends it', pomodoros: [4, 0, 1, 1], streak: 2 },
    { name: 'today not yet', pomodoros: [1, 1, 1, 0], streak: 3 },
    { name: 'neither today nor yesterday', pomodoros: [1, 0, 0], streak: 0 },
  ])('streak: $name', ({ pomodoros, streak }) => {
    expect(currentStreak(pomodoros.map((p, i) => day(`2026-12-${String(10 + i)}`, p)))).toBe(streak)
  })

  it('picks the latest of equally good days, none without a pomodoro', () => {
    expect(bestDay([day('2026-12-01', 3), day('2026-12-02', 1), day('2026-12-03', 3)])?.date).toBe(
      '2026-12-03',
    )
    expect(bestDay([day('2026-12-01', 0, 5)])).toBeNull()
  })

  it("labels a month's bars every seventh day back from today, in the language's own dates", () => {
    const month = Array.from({ length: 30 }, (_, i) =>
      day(new Date(Date.UTC(2026, 10, 19 + i)).toISOString().slice(0, 10)),
    )
    const en = axisLabels(month, 'en')
    expect(en.filter((l) => l !== '')).toEqual(['Nov 20', 'Nov 27', 'Dec 4', 'Dec 11', 'Dec 18'])
    expect(en[29]).toBe('Dec 18')
    expect(axisLabels(month, 'zh-CN')[29]).toBe('12月18日')
  })
})
