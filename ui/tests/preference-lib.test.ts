import { describe, expect, it } from 'vitest'
import {
  addBlacklistEntry,
  barHeight,
  normaliseMinutes,
  parseTyped,
  statsHaveData,
  type StatsSummary,
} from '../src/lib/prefs'

describe('number fields', () => {
  it.each([
    ['0', 0],
    ['25', 25],
    ['2.5', 2.5],
    ['-3', -3],
    ['1e3', 1000],
    ['', ''],
    ['   ', ''],
    ['abc', 'abc'],
    ['12abc', '12abc'],
    ['Infinity', 'Infinity'],
  ])('typing %j stores %j', (text, stored) => {
    expect(parseTyped(text)).toStrictEqual(stored)
  })

  it.each([
    [0, 1],
    [1, 1],
    [999, 999],
    [1000, 999],
    [2.5, 3],
    [2.49, 2],
    [0.5, 1],
    [-7, 1],
    [1e12, 999],
    ['', 1],
    ['abc', 1],
    ['42', 42],
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 1],
    [null, 1],
    [undefined, 1],
  ])('committing %j stores %j', (value, stored) => {
    expect(normaliseMinutes(value)).toBe(stored)
  })
})

describe('week bars', () => {
  it.each([
    {
      week: [0, 2, 4, 0, 0, 0, 0],
      heights: [4, 43, 72, 4, 4, 4, 4],
    },
    {
      week: [1, 0, 0, 0, 0, 0, 0],
      heights: [72, 4, 4, 4, 4, 4, 4],
    },
    {
      week: [3, 3, 1, 0, 0, 0, 6],
      heights: [43, 43, 24, 4, 4, 4, 72],
    },
    {
      week: [0, 0, 0, 0, 0, 0, 0],
      heights: [4, 4, 4, 4, 4, 4, 4],
    },
  ])('$week → $heights', ({ week, heights }) => {
    expect(week.map((v) => barHeight(v, week))).toEqual(heights)
  })
})

describe('statistics have data', () => {
  const zero = (): StatsSummary => ({
    today: { pomodoros: 0, water_checkins: 0, slacking_hits: 0 },
    week_pomodoros: [0, 0, 0, 0, 0, 0, 0],
  })
  it.each<[string, (s: StatsSummary) => void, boolean]>([
    ['all zero', () => {}, false],
    ['a pomodoro today', (s) => (s.today.pomodoros = 1), true],
    ['a water check-in', (s) => (s.today.water_checkins = 1), true],
    ['a slacking hit', (s) => (s.today.slacking_hits = 2), true],
    ['only Sunday of the week', (s) => (s.week_pomodoros[6] = 1), true],
  ])('%s', (_name, change, expected) => {
    const s = zero()
    change(s)
    expect(statsHaveData(s)).toBe(expected)
  })

  it('no statistics at all', () => {
    expect(statsHaveData(null)).toBe(false)
  })
})

describe('blacklist adding', () => {
  it.each([
    { typed: 'bilibili', after: ['bilibili', '抖音'], added: false },
    { typed: '   ', after: ['bilibili', '抖音'], added: false },
    { typed: '', after: ['bilibili', '抖音'], added: false },
    { typed: ' bilibili ', after: ['bilibili', '抖音'], added: false },
    { typed: 'Bilibili', after: ['bilibili', '抖音', 'Bilibili'], added: true },
    { typed: '  steam\t', after: ['bilibili', '抖音', 'steam'], added: true },
    { typed: '微 博', after: ['bilibili', '抖音', '微 博'], added: true },
  ])('adding $typed', ({ typed, after, added }) => {
    const list = ['bilibili', '抖音']
    expect(addBlacklistEntry(list, typed)).toBe(added)
    expect(list).toEqual(after)
  })
})
