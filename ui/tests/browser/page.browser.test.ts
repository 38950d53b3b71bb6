// The built page in a real browser (Debian's Chromium) with a stand-in bridge: the drawings'
// geometry, the bubble slot in small and normal windows, the theme switch and the weights of
// the preferences' tags, and that no text overflows in either language. Screenshots of the three
// characters, of every preferences section in both themes and of the bubbles and the preferences
// at their smallest size in both languages go to test-artifacts/.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { mkdirSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { inflateSync } from 'node:zlib'
import type { Page } from 'playwright-core'
import { cmakeVersion } from '../support/cmake-version'
import {
  coreSettings,
  launch,
  openPage as openPageIn,
  type Browser,
  type Fake,
  type PageWindow,
} from './harness'

const artifacts = resolve(__dirname, '../../test-artifacts')

let browser: Browser

beforeAll(async () => {
  mkdirSync(artifacts, { recursive: true })
  browser = await launch()
})

afterAll(async () => {
  await browser?.close()
})

/** Opens the page of window `label` at `route`, with the core answering `fake` (the system's
 * language is Chinese unless the test says otherwise). */
function openPage(route: string, width: number, height: number, fake: Fake): Promise<Page> {
  return openPageIn(browser.context, route, width, height, fake)
}

/** Opens the pet page in a window of the given size, with the core answering `settings`. */
async function openPet(
  width: number,
  height: number,
  patch: Record<string, unknown>,
): Promise<Page> {
  const page = await openPage('/', width, height, {
    label: 'main',
    settings: coreSettings(patch),
    answers: { get_pomodoro_state: { phase: 'idle', remaining_secs: 0, running: false } },
  })
  await page.waitForSelector('.pet-anim')
  return page
}

const STATS = {
  today: { pomodoros: 2, water_checkins: 5, slacking_hits: 1 },
  week_pomodoros: [0, 2, 4, 0, 1, 0, 0],
}

/** Thirty days of history ending on 2026-12-18, with a few days of each kind of count. */
const HISTORY = Array.from({ length: 30 }, (_, i) => {
  const d = new Date(Date.UTC(2026, 10, 19 + i)).toISOString().slice(0, 10)
  const pomodoros = [0, 3, 5, 1, 0, 8, 2, 4, 0, 6][i % 10]!
  return { date: d, pomodoros, water_checkins: (i * 7) % 5, slacking_hits: i % 9 === 0 ? 2 : 0 }
})

/** Opens the preferences page (720 × 560, the window's size) with the core answering `settings`. */
async function openPreferences(patch: Record<string, unknown>): Promise<Page> {
  const page = await openPage('/preference', 720, 560, {
    label: 'preference',
    settings: coreSettings(patch),
    answers: { get_stats: STATS, get_history: HISTORY, 'shell:autostart.is_enabled': true },
  })
  await page.waitForSelector('.nav-item')
  return page
}

/** Selects a section by its navigation text. */
async function openSection(page: Page, text: string) {
  await page.locator('.nav-item', { hasText: text }).click()
}

/** Freezes the pet's own motion so the drawing can be measured in its box's coordinates. */
async function freeze(page: Page) {
  await page.addStyleTag({
    content: `.pet-track,.pet-flip,.pet-anim,.pet-jump,.pet-breathe{transform:none!important;translate:none!important;animation:none!important;transition:none!important}`,
  })
}

type Box = [number, number, number, number] // left, top, width, height in the character's box
interface Part {
  sel: string
  box: Box
  fill?: string
  rotate?: number
}

const INK = 'rgb(74, 63, 53)'

// Boxes from the design tables: offsets resolved against the containing box (the character,
// or the head's padding box, which sits inside its 2.5px outline).
const DESIGN: Record<
  string,
  { root: string; size: [number, number]; order: string[]; parts: Part[] }
> = {
  cat: {
    root: '.ch-cat',
    size: [130, 120],
    order: ['ear l', 'ear r', 'head'],
    parts: [
      { sel: '.ear.l', box: [22, 6, 32, 24] },
      { sel: '.ear.r', box: [76, 6, 32, 24] },
      { sel: '.ear.l i', box: [31, 16, 14, 11] },
      { sel: '.ear.r i', box: [85, 16, 14, 11] },
      { sel: '.head', box: [15, 22, 100, 78], fill: 'rgb(255, 217, 196)' },
      { sel: '.eye.l', box: [41.5, 54.5, 7, 9], fill: INK },
      { sel: '.eye.r', box: [81.5, 54.5, 7, 9], fill: INK },
      { sel: '.cheek.l', box: [29.5, 68.5, 13, 8], fill: 'rgb(255, 181, 154)' },
      { sel: '.cheek.r', box: [87.5, 68.5, 13, 8], fill: 'rgb(255, 181, 154)' },
      { sel: '.mouth', box: [60, 70.5, 10, 6], fill: 'rgba(0, 0, 0, 0)' },
      { sel: '.whisker.l1', box: [9.5, 66.5, 20, 2], fill: INK, rotate: 8 },
      { sel: '.whisker.r1', box: [100.5, 66.5, 20, 2], fill: INK, rotate: -8 },
    ],
  },
  capybara: {
    root: '.ch-capy',
    size: [150, 120],
    order: ['ear l', 'ear r', 'body', 'snout', 'eye', 'leg l', 'leg r'],
    parts: [
      { sel: '.ear.l', box: [96, 16, 11, 11], fill: 'rgb(217, 177, 140)' },
      { sel: '.ear.r', box: [114, 16, 11, 11], fill: 'rgb(217, 177, 140)' },
      { sel: '.body', box: [6, 38, 138, 74], fill: 'rgb(217, 177, 140)' },
      { sel: '.snout', box: [114, 48, 34, 26], fill: 'rgb(207, 166, 127)' },
      { sel: '.eye', box: [106, 42, 12, 6], fill: 'rgba(0, 0, 0, 0)' },
      { sel: '.leg.l', box: [36, 109, 15, 11], fill: 'rgb(217, 177, 140)' },
      { sel: '.leg.r', box: [104, 109, 15, 11], fill: 'rgb(217, 177, 140)' },
    ],
  },
  otter: {
    root: '.ch-otter',
    size: [130, 126],
    order: ['tail', 'ear l', 'ear r', 'body', 'head', 'paw l', 'paw r'],
    parts: [
      { sel: '.tail', box: [0, 109, 54, 15], fill: 'rgb(169, 129, 92)', rotate: -14 },
      { sel: '.ear.l', box: [44, 11, 10, 10], fill: 'rgb(169, 129, 92)' },
      { sel: '.ear.r', box: [82, 11, 10, 10], fill: 'rgb(169, 129, 92)' },
      { sel: '.body', box: [32, 54, 76, 66], fill: 'rgb(169, 129, 92)' },
      { sel: '.head', box: [32, 14, 76, 62], fill: 'rgb(169, 129, 92)' },
      { sel: '.muzzle', box: [50, 46.5, 40, 26], fill: 'rgb(236, 217, 189)' },
      { sel: '.eye.l', box: [52.5, 36.5, 6, 8], fill: INK },
      { sel: '.eye.r', box: [81.5, 36.5, 6, 8], fill: INK },
      { sel: '.nose', box: [66, 50.5, 8, 6], fill: INK },
      { sel: '.paw.l', box: [48, 84, 16, 16], fill: 'rgb(169, 129, 92)' },
      { sel: '.paw.r', box: [72, 84, 16, 16], fill: 'rgb(169, 129, 92)' },
    ],
  },
}

describe.each(Object.entries(DESIGN))('%s drawing', (character, design) => {
  it('has its parts in paint order at the designed places', async () => {
    const page = await openPet(320, 360, { character })
    await freeze(page)
    const got = await page.evaluate(
      ({ root, parts }) => {
        const r = document.querySelector(root) as HTMLElement
        const rr = r.getBoundingClientRect()
        const order = [...r.children].map((c) => c.className)
        const measured = parts.map((p) => {
          const el = r.querySelector(p.sel) as HTMLElement
          const cs = getComputedStyle(el)
          const transform = cs.transform
          // rotations are checked apart; the box is measured before rotating
          const saved = el.style.transform
          if (p.rotate !== undefined) el.style.transform = 'none'
          const b = el.getBoundingClientRect()
          el.style.transform = saved
          return {
            sel: p.sel,
            box: [b.left - rr.left, b.top - rr.top, b.width, b.height],
            fill: cs.backgroundColor,
            transform,
          }
        })
        return { size: [rr.width, rr.height], order, measured }
      },
      { root: design.root, parts: design.parts },
    )
    await page.close()
    expect(got.size).toEqual(design.size)
    expect(got.order).toEqual(design.order)
    const checked = design.parts.map((part, i) => ({ part, m: got.measured[i] }))
    for (const { part, m } of checked) {
      // The browser draws the 2.5px outline on whole device pixels, which moves what sits
      // inside a head by up to half a pixel.
      m.box.forEach((v, k) =>
        expect(Math.abs(v - part.box[k]), `${part.sel} box[${k}] = ${v}`).toBeLessThanOrEqual(0.5),
      )
    }
    for (const { part, m } of checked.filter(({ part }) => part.fill)) {
      expect(m.fill, `${part.sel} fill`).toBe(part.fill)
    }
    for (const { part, m } of checked.filter(({ part }) => part.rotate !== undefined)) {
      const rad = (part.rotate! * Math.PI) / 180
      const [a, b] = m.transform.replace('matrix(', '').split(',').map(Number)
      expect(a, `${part.sel} rotation`).toBeCloseTo(Math.cos(rad), 4)
      expect(b, `${part.sel} rotation`).toBeCloseTo(Math.sin(rad), 4)
    }
  })
})

describe('pet window layout', () => {
  it.each([
    { height: 360, width: 320, scale: 1, slotBottom: 200, slotWidth: 246 },
    { height: 180, width: 160, scale: 0.5, slotBottom: 20, slotWidth: 147.2 },
  ])(
    'window $height px high: bubble slot $slotBottom px above the bottom',
    async ({ width, height, scale, slotBottom, slotWidth }) => {
      const page = await openPet(width, height, { pet_scale: scale })
      await page.evaluate(() =>
        (window as unknown as PageWindow).__TOVIKA__.dispatch('reminder-fired', {
          kind: 'water',
          text: '该喝水了～',
          count_today: 3,
        }),
      )
      await page.waitForSelector('.bubble-slot .bubble')
      const geo = await page.evaluate(() => {
        const slot = document.querySelector('.bubble-slot')!.getBoundingClientRect()
        const track = document.querySelector('.pet-track')!.getBoundingClientRect()
        return {
          slotBottom: window.innerHeight - slot.bottom,
          slotWidth: slot.width,
          slotCentre: slot.left + slot.width / 2,
          trackBottom: window.innerHeight - track.bottom,
        }
      })
      expect(geo.slotBottom).toBeCloseTo(slotBottom, 1)
      expect(geo.slotWidth).toBeCloseTo(slotWidth, 1)
      expect(geo.slotCentre).toBeCloseTo(width / 2, 1)
      expect(geo.trackBottom).toBeCloseTo(height * 0.067, 1)
      const sent = await page.evaluate(() =>
        (window as unknown as PageWindow).__sent.filter((m) => m.cmd === 'shell:window.set_size'),
      )
      expect(sent[0].args).toEqual({ width, height })
      await page.close()
    },
  )

  it('a blink squashes every eye inside pet-anim, and only there', async () => {
    const page = await openPet(320, 360, { character: 'cat' })
    const eyes = await page.evaluate(async () => {
      const anim = document.querySelector('.pet-anim')!
      anim.classList.add('blink')
      const stage = document.createElement('div')
      stage.className = 'pick-stage'
      stage.innerHTML =
        '<div class="ch-cat"><div class="head"><div class="eye l"></div></div></div>'
      document.body.appendChild(stage)
      await new Promise((r) => setTimeout(r, 200))
      const inPet = [...anim.querySelectorAll('.eye')].map((e) => getComputedStyle(e).transform)
      const inCard = getComputedStyle(stage.querySelector('.eye')!).transform
      return { inPet, inCard }
    })
    expect(eyes.inPet).toEqual(['matrix(1, 0, 0, 0.12, 0, 0)', 'matrix(1, 0, 0, 0.12, 0, 0)'])
    expect(eyes.inCard).toBe('none')
    await page.close()
  })

  it('a blink closes and opens in two steps each, over 0.06 s', async () => {
    const page = await openPet(320, 360, { character: 'otter' })
    const seen = await page.evaluate(() => {
      const anim = document.querySelector('.pet-anim')!
      const eye = anim.querySelector('.eye') as HTMLElement
      const at = (ms: number) => {
        const t = eye.getAnimations()[0]
        t.pause()
        t.currentTime = ms
        return getComputedStyle(eye).transform
      }
      anim.classList.add('blink')
      void getComputedStyle(eye).transform // the transition starts here
      const closing = [0, 29, 31, 59].map(at)
      eye.getAnimations()[0].finish()
      anim.classList.remove('blink')
      void getComputedStyle(eye).transform
      const opening = [0, 29, 31, 59].map(at)
      return { closing, opening }
    })
    const half = 'matrix(1, 0, 0, 0.56, 0, 0)'
    expect(seen.closing).toEqual([
      'matrix(1, 0, 0, 1, 0, 0)',
      'matrix(1, 0, 0, 1, 0, 0)',
      half,
      half,
    ])
    expect(seen.opening).toEqual([
      'matrix(1, 0, 0, 0.12, 0, 0)',
      'matrix(1, 0, 0, 0.12, 0, 0)',
      half,
      half,
    ])
    await page.close()
  })
})

const VARIABLES: Record<string, [string, string]> = {
  '--ink': ['#4a3f35', '#1a1a1a'],
  '--ink-2': ['#8a7d6d', '#555555'],
  '--ink-3': ['#b8ab99', '#999999'],
  '--paper': ['#fffdf8', '#ffffff'],
  '--bg': ['#f6efe4', '#fafafa'],
  '--line': ['#e5dccc', '#e2e2e2'],
  '--accent': ['#d97b54', '#2f6fed'],
  '--accent-soft': ['#fdf0e8', '#f0f5fe'],
  '--green': ['#7fa884', '#2f6fed'],
  '--bw': ['2px', '1px'],
  '--radius': ['16px', '6px'],
  '--radius-sm': ['8px', '4px'],
  '--radius-btn': ['999px', '4px'],
  '--sep': ['2px dashed #e5dccc', '1px solid #e2e2e2'],
  '--panel-border-color': ['#4a3f35', '#e2e2e2'],
  '--btn-bg': ['#d97b54', '#1a1a1a'],
  '--btn-color': ['#fff', '#fff'],
  '--btn-border': ['2px solid #4a3f35', '1px solid #1a1a1a'],
  '--btn-ghost-bg': ['#fffdf8', '#ffffff'],
  '--btn-ghost-color': ['#8a7d6d', '#555555'],
  '--btn-ghost-border': ['2px solid #4a3f35', '1px solid #e2e2e2'],
  '--switch-on-bg': ['#7fa884', '#2f6fed'],
  '--switch-off-bg': ['#ddd3c2', '#d4d4d4'],
  '--switch-border': ['2px solid #4a3f35', 'none'],
  '--switch-knob-border': ['2px solid #4a3f35', 'none'],
  '--input-border': ['2px solid #4a3f35', '1px solid #e2e2e2'],
  '--tag-border': ['2px solid #4a3f35', '1px solid #e2e2e2'],
  '--tag-bg': ['#fdf0e8', '#fafafa'],
  '--tag-color': ['#4a3f35', '#555555'],
  '--bar-bg': ['#d97b54', '#1a1a1a'],
  '--bar-border': ['2px solid #4a3f35', 'none'],
  '--bar-radius': ['8px 8px 0 0', '2px 2px 0 0'],
  '--bar-dim': ['#e8dfd0', '#d8d8d8'],
  '--stat-num-color': ['#d97b54', '#1a1a1a'],
}

describe('themes', () => {
  it('no attribute and "journal" show the journal values; "minimal" switches every variable', async () => {
    const page = await openPet(320, 360, {})
    const read = (theme: string | null) =>
      page.evaluate(
        ({ theme, names }) => {
          const root = document.documentElement
          if (theme === null) root.removeAttribute('data-theme')
          else root.setAttribute('data-theme', theme)
          const cs = getComputedStyle(root)
          return Object.fromEntries(names.map((n) => [n, cs.getPropertyValue(n)]))
        },
        { theme, names: Object.keys(VARIABLES) },
      )
    // #fff and #ffffff are the same colour: compare in one spelling
    const norm = (values: Record<string, string>) =>
      Object.fromEntries(
        Object.entries(values).map(([k, v]) => [
          k,
          v
            .trim()
            .replace(/\s+/g, ' ')
            .toLowerCase()
            .replace(/#([0-9a-f])([0-9a-f])([0-9a-f])\b/g, '#$1$1$2$2$3$3'),
        ]),
      )
    const journal = norm(Object.fromEntries(Object.entries(VARIABLES).map(([k, v]) => [k, v[0]])))
    const minimal = norm(Object.fromEntries(Object.entries(VARIABLES).map(([k, v]) => [k, v[1]])))
    expect(norm(await read(null))).toEqual(journal)
    expect(norm(await read('journal'))).toEqual(journal)
    expect(norm(await read('minimal'))).toEqual(minimal)
    await page.close()
  })

  it('the per-element differences switch at once, with no transition', async () => {
    const page = await openPet(320, 360, {})
    await page.evaluate(() =>
      (window as unknown as PageWindow).__TOVIKA__.dispatch('reminder-fired', {
        kind: 'water',
        text: '该喝水了～',
        count_today: 3,
      }),
    )
    await page.waitForSelector('.bubble')
    const styles = await page.evaluate(() => {
      const pick = () => {
        const bubble = document.querySelector('.bubble')!
        const text = document.querySelector('.bubble .text')!
        const btn = document.querySelector('.bubble .btn')!
        const tail = getComputedStyle(bubble, '::after')
        return {
          radius: getComputedStyle(bubble).borderTopLeftRadius,
          border: getComputedStyle(bubble).borderTopWidth,
          textSize: getComputedStyle(text).fontSize,
          textWeight: getComputedStyle(text).fontWeight,
          btnWeight: getComputedStyle(btn).fontWeight,
          btnRadius: getComputedStyle(btn).borderTopLeftRadius,
          tail: [tail.width, tail.height, tail.bottom, tail.borderBottomRightRadius],
        }
      }
      const root = document.documentElement
      root.setAttribute('data-theme', 'journal')
      const journal = pick()
      root.setAttribute('data-theme', 'minimal')
      const minimal = pick() // read in the same task: no transition can be under way
      return { journal, minimal }
    })
    expect(styles.journal).toEqual({
      radius: '14px',
      border: '2px',
      textSize: '15px',
      textWeight: '700',
      btnWeight: '600',
      btnRadius: '999px',
      tail: ['14px', '14px', '-9px', '4px'],
    })
    expect(styles.minimal).toEqual({
      radius: '6px',
      border: '1px',
      textSize: '14px',
      textWeight: '400',
      btnWeight: '400',
      btnRadius: '4px',
      tail: ['12px', '12px', '-7px', '0px'],
    })
    await page.close()
  })
})

describe('screenshots', () => {
  it.each(['otter', 'cat', 'capybara'].flatMap((c) => ['journal', 'minimal'].map((t) => [c, t])))(
    '%s in %s',
    async (character, theme) => {
      const page = await openPet(320, 360, { character, theme })
      await page.evaluate(() =>
        (window as unknown as PageWindow).__TOVIKA__.dispatch('reminder-fired', {
          kind: 'water',
          text: '该喝水了～',
          count_today: 3,
        }),
      )
      await page.waitForSelector('.bubble')
      await page.waitForTimeout(700) // the jump is over
      await page.addStyleTag({ content: 'html{background:#dfe6ee}' })
      // the picture shows what its name says
      expect(
        await page.locator(`.ch-${character === 'capybara' ? 'capy' : character}`).count(),
      ).toBe(1)
      expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme)
      await page.screenshot({ path: join(artifacts, `pet-${character}-${theme}.png`) })
      await page.close()
    },
  )
})

describe('preferences tags', () => {
  // font-weight of each kind of tag, "journal" then "minimal"
  const TAGS: { name: string; section: string; sel: string; weights: [string, string] }[] = [
    {
      name: 'a blacklist entry',
      section: '摸鱼检测',
      sel: '.control.tags .tag',
      weights: ['600', '400'],
    },
    {
      name: 'the chosen size',
      section: '角色与主题',
      sel: '.tag.scale-tag.active',
      weights: ['700', '700'],
    },
    {
      name: 'another size',
      section: '角色与主题',
      sel: '.tag.scale-tag:not(.active)',
      weights: ['600', '400'],
    },
    {
      name: 'the chosen motion',
      section: '角色与主题',
      sel: '.tag.still-tag.active',
      weights: ['700', '700'],
    },
    {
      name: 'another motion',
      section: '角色与主题',
      sel: '.tag.still-tag:not(.active)',
      weights: ['600', '400'],
    },
    { name: "the maker's link", section: '关于', sel: '.tag.link-tag', weights: ['700', '700'] },
    {
      name: 'the uninstall button',
      section: '关于',
      sel: '.tag.danger-tag',
      weights: ['600', '400'],
    },
  ]

  it.each(TAGS)(
    '$name weighs $weights in journal and minimal',
    async ({ section, sel, weights }) => {
      const page = await openPreferences({})
      await openSection(page, section)
      const read = (theme: string) =>
        page.evaluate(
          ({ theme, sel }) => {
            document.documentElement.setAttribute('data-theme', theme)
            return getComputedStyle(document.querySelector(sel)!).fontWeight
          },
          { theme, sel },
        )
      expect([await read('journal'), await read('minimal')]).toEqual(weights)
      await page.close()
    },
  )

  it('the armed uninstall button is bold in both themes', async () => {
    const page = await openPreferences({})
    await openSection(page, '关于')
    await page.locator('.danger-tag').click()
    await page.waitForSelector('.danger-tag.confirm')
    const weights = await page.evaluate(() =>
      ['journal', 'minimal'].map((theme) => {
        document.documentElement.setAttribute('data-theme', theme)
        return getComputedStyle(document.querySelector('.danger-tag')!).fontWeight
      }),
    )
    expect(weights).toEqual(['700', '700'])
    await page.close()
  })
})

describe('about section', () => {
  it('names the product with the version of the root CMakeLists.txt', async () => {
    const page = await openPreferences({})
    await openSection(page, '关于')
    const product = page
      .locator('.row', { has: page.locator('.row-label', { hasText: '产品' }) })
      .locator('.control')
    expect(await product.textContent()).toBe(`Tovika ${cmakeVersion()}`)
    await page.close()
  })
})

describe('preferences screenshots', () => {
  const SECTIONS: [string, string][] = [
    ['reminder', '提醒'],
    ['pomodoro', '番茄钟'],
    ['slacking', '摸鱼检测'],
    ['character', '角色与主题'],
    ['stats', '统计'],
    ['about', '关于'],
  ]

  it.each(['journal', 'minimal'])('every section in %s', async (theme) => {
    const page = await openPreferences({ theme, character: 'cat', pet_scale: 0.75 })
    for (const [id, text] of SECTIONS) {
      await openSection(page, text)
      if (id === 'stats') await page.waitForSelector('.history svg')
      expect(await page.locator('.panel-head').first().textContent()).toBe(text)
      await page.mouse.move(0, 559) // no hover
      await page.screenshot({ path: join(artifacts, `pref-${id}-${theme}.png`) })
      if (id === 'reminder' || id === 'character') {
        // The rows at the end of the section (勿扰; 动效) below the fold.
        await page.evaluate(() => {
          const content = document.querySelector('.pref-content')
          if (content) content.scrollTop = content.scrollHeight
        })
        await page.screenshot({ path: join(artifacts, `pref-${id}-end-${theme}.png`) })
      }
    }
    await page.close()
  })
})

/** The RGBA pixels of a PNG screenshot (8-bit RGBA, not interlaced: what Chromium writes). */
function decodePng(png: Buffer): { width: number; height: number; rgba: Buffer } {
  let pos = 8
  let width = 0
  let height = 0
  const idat: Buffer[] = []
  while (pos < png.length) {
    const len = png.readUInt32BE(pos)
    const type = png.toString('latin1', pos + 4, pos + 8)
    const data = png.subarray(pos + 8, pos + 8 + len)
    if (type === 'IHDR') {
      width = data.readUInt32BE(0)
      height = data.readUInt32BE(4)
      if (data[8] !== 8 || data[9] !== 6 || data[12] !== 0) throw new Error('not an 8-bit RGBA PNG')
    } else if (type === 'IDAT') idat.push(data)
    pos += 12 + len
  }
  const raw = inflateSync(Buffer.concat(idat))
  const stride = width * 4
  const rgba = Buffer.alloc(stride * height)
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)]
    for (let x = 0; x < stride; x++) {
      const v = raw[y * (stride + 1) + 1 + x]
      const a = x >= 4 ? rgba[y * stride + x - 4] : 0
      const b = y > 0 ? rgba[(y - 1) * stride + x] : 0
      const c = x >= 4 && y > 0 ? rgba[(y - 1) * stride + x - 4] : 0
      let p = 0
      if (filter === 1) p = a
      else if (filter === 2) p = b
      else if (filter === 3) p = (a + b) >> 1
      else if (filter === 4) {
        const pa = Math.abs(b - c)
        const pb = Math.abs(a - c)
        const pc = Math.abs(a + b - 2 * c)
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c
      }
      rgba[y * stride + x] = (v + p) & 255
    }
  }
  return { width, height, rgba }
}

// The hit rectangles the page reports against what it really draws: every visible pixel of the
// character, the badge and the bubble lies inside them through the breath, the corners and the
// sides of the character are left to what is below, and a breathing pet sends no new set.
describe('hit rectangles', () => {
  type HitRect = { x: number; y: number; width: number; height: number }
  const hitSets = (page: Page) =>
    page.evaluate(() =>
      ((window as unknown as PageWindow).__sent as { cmd: string; args: { rects: unknown } }[])
        .filter((m) => m.cmd === 'shell:window.set_hit_rects')
        .map((m) => m.args.rects),
    ) as Promise<HitRect[][]>

  it.each([
    ...['otter', 'cat', 'capybara'].flatMap((c) =>
      ['badge', 'bubble'].map((s) => [c, s, 1] as const),
    ),
    ['otter', 'bubble', 1.5] as const,
    ['cat', 'badge', 0.5] as const,
  ])('%s with its %s at pet_scale %s', async (character, shown, scale) => {
    const W = Math.round(320 * scale)
    const H = Math.round(360 * scale)
    const page = await openPage('/', W, H, {
      label: 'main',
      settings: coreSettings({ character, still_pet: 'off', pet_scale: scale }),
      answers: {
        get_pomodoro_state:
          shown === 'badge'
            ? { phase: 'work', remaining_secs: 1500, running: true }
            : { phase: 'idle', remaining_secs: 0, running: false },
      },
    })
    await page.waitForSelector('.pet-anim')
    if (shown === 'bubble') {
      await page.evaluate(() =>
        (window as unknown as PageWindow).__TOVIKA__.dispatch('reminder-fired', {
          kind: 'water',
          text: '该喝水了～',
          count_today: 3,
        }),
      )
      await page.waitForSelector('.bubble .btn')
    } else {
      await page.waitForSelector('.pomo-bubble')
    }
    await page.waitForTimeout(800) // the jump is over
    const before = (await hitSets(page)).length
    const rects = (await hitSets(page)).at(-1)!
    expect(rects.length).toBeGreaterThanOrEqual(2)
    const inside = (x: number, y: number) =>
      rects.some((r) => x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
    let area = 0
    for (let y = 0; y < H; y++) for (let x = 0; x < W; x++) if (inside(x, y)) area++
    // The bubble is large (most of the width, a third of the height); the rest is left free.
    expect(area).toBeLessThan(W * H * (shown === 'bubble' ? 0.62 : 0.5))
    const side = Math.round(300 * scale)
    for (const [x, y] of [
      [0, 0],
      [W - 1, 0],
      [0, H - 1],
      [W - 1, H - 1],
      [4, side],
      [W - 5, side],
    ]) {
      expect(inside(x, y), `${x},${y}`).toBe(false)
    }
    // Through a whole breath (3.2 s): every drawn pixel is inside.
    for (let shot = 0; shot < 5; shot++) {
      const { width, height, rgba } = decodePng(await page.screenshot({ omitBackground: true }))
      let drawn = 0
      const outside: string[] = []
      for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
          if (rgba[(y * width + x) * 4 + 3] < 32) continue
          drawn++
          if (!inside(x, y) && outside.length < 5) outside.push(`${x},${y}`)
        }
      }
      expect(drawn).toBeGreaterThan(2000 * scale * scale)
      expect(outside).toEqual([])
      await page.waitForTimeout(700)
    }
    expect((await hitSets(page)).length).toBe(before)
    await page.close()
  })

  it('follow a new pet_scale: the window grows and the set is sent again, covering the larger pet', async () => {
    const page = await openPage('/', 320, 360, {
      label: 'main',
      settings: coreSettings({ character: 'otter', still_pet: 'off' }),
      answers: { get_pomodoro_state: { phase: 'work', remaining_secs: 1500, running: true } },
    })
    await page.waitForSelector('.pomo-bubble')
    await page.waitForTimeout(300)
    const first = (await hitSets(page)).at(-1)!
    await page.evaluate(
      (s) => (window as unknown as PageWindow).__TOVIKA__.dispatch('settings-changed', s),
      coreSettings({ character: 'otter', still_pet: 'off', pet_scale: 1.5 }),
    )
    await page.setViewportSize({ width: 480, height: 540 }) // the shell resizes the window
    await page.waitForTimeout(500)
    const rects = (await hitSets(page)).at(-1)!
    expect(rects).not.toEqual(first)
    const { width, height, rgba } = decodePng(await page.screenshot({ omitBackground: true }))
    expect([width, height]).toEqual([480, 540])
    const outside: string[] = []
    for (let y = 0; y < height; y++)
      for (let x = 0; x < width; x++)
        if (
          rgba[(y * width + x) * 4 + 3] >= 32 &&
          !rects.some((r) => x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
        )
          outside.push(`${x},${y}`)
    expect(outside.slice(0, 5)).toEqual([])
    await page.close()
  })
})

/**
 * The elements under `root` whose content is wider than their box (a word or a button that does
 * not fit), or that reach past the window's sides; each as "class: text".
 */
async function overflowing(page: Page, root: string): Promise<string[]> {
  return page.evaluate((root) => {
    const out: string[] = []
    const width = window.innerWidth
    for (const el of Array.from(document.querySelectorAll<HTMLElement>(`${root} *`))) {
      const r = el.getBoundingClientRect()
      if (r.width === 0 || r.height === 0) continue
      const name = `${el.className || el.tagName}: ${(el.textContent ?? '').trim().slice(0, 40)}`
      // Scrolling boxes, text fields and the character drawings may hold more than they show.
      const cs = getComputedStyle(el)
      const scrolls = cs.overflowY === 'auto' || cs.overflowY === 'scroll'
      const field = el.tagName === 'INPUT'
      if (!scrolls && !field && !el.closest('.pick-stage') && el.scrollWidth > el.clientWidth + 1)
        out.push(`wider than its box: ${name}`)
      if (!el.closest('.pick-stage') && (r.left < -0.5 || r.right > width + 0.5))
        out.push(`past the window: ${name}`)
    }
    return out
  }, root)
}

describe('both languages fit', () => {
  const LANGUAGES: [string, Record<string, string>][] = [
    [
      'zh-CN',
      {
        reminder: '提醒',
        pomodoro: '番茄钟',
        slacking: '摸鱼检测',
        character: '角色与主题',
        stats: '统计',
        about: '关于',
      },
    ],
    [
      'en',
      {
        reminder: 'Reminders',
        pomodoro: 'Pomodoro',
        slacking: 'Slacking check',
        character: 'Pet & theme',
        stats: 'Stats',
        about: 'About',
      },
    ],
  ]

  it.each(
    LANGUAGES.flatMap(([lang]) => ['journal', 'minimal'].map((theme) => [lang, theme] as const)),
  )('the preferences at 640 × 480 in %s, %s', async (lang, theme) => {
    const nav = Object.fromEntries(LANGUAGES)[lang]
    const page = await openPage('/preference', 640, 480, {
      label: 'preference',
      settings: coreSettings({ theme, language: lang }),
      answers: {
        get_stats: STATS,
        get_history: HISTORY,
        'shell:autostart.is_enabled': true,
        get_desktop_session: { native_wayland: true },
      },
    })
    await page.waitForSelector('.nav-item')
    expect(await page.evaluate(() => document.documentElement.lang)).toBe(lang)
    for (const [id, text] of Object.entries(nav)) {
      await openSection(page, text)
      if (id === 'stats') await page.waitForSelector('.history svg')
      if (id === 'slacking') await page.waitForSelector('.wayland-note')
      expect(await page.locator('.panel-head').first().textContent()).toBe(text)
      await page.mouse.move(0, 479) // no hover
      expect(await overflowing(page, '.pref-page')).toEqual([])
      expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(
        640,
      )
      const shot = `pref-640-${lang}-${id}-${theme}`
      await page.screenshot({ path: join(artifacts, `${shot}.png`) })
      const scrolled = await page.evaluate(() => {
        const content = document.querySelector('.pref-content')!
        content.scrollTop = content.scrollHeight
        return content.scrollTop > 0
      })
      if (scrolled) await page.screenshot({ path: join(artifacts, `${shot}-end.png`) })
    }
    // The history's month with every series switched in: still inside the window, labels included.
    await openSection(page, nav.stats!)
    await page.waitForSelector('.history svg')
    for (const button of await page.locator('.history .choice').all())
      if ((await button.getAttribute('aria-pressed')) === 'false') await button.click()
    await page.mouse.move(0, 479)
    expect(await page.locator('.chart svg g').count()).toBe(30)
    expect(await overflowing(page, '.pref-page')).toEqual([])
    // Only the section's content scrolls, never the page (the chart's table for screen readers once
    // stretched it).
    expect(await page.evaluate(() => document.documentElement.scrollHeight)).toBeLessThanOrEqual(
      480,
    )
    await page.screenshot({ path: join(artifacts, `pref-640-${lang}-stats-${theme}-month.png`) })
    // The line of a save that was applied but not written, beside the title.
    await page.evaluate(() => {
      const w = window as unknown as {
        webkit: { messageHandlers: { tovika: { postMessage: unknown } } }
      }
      const bridge = w.webkit.messageHandlers.tovika
      const post = bridge.postMessage as (m: { cmd: string }) => Promise<unknown>
      bridge.postMessage = (m: { cmd: string }) =>
        m.cmd === 'set_settings'
          ? Promise.resolve({
              ok: false,
              error: 'the settings apply but were not saved: disk full',
            })
          : post(m)
    })
    await openSection(page, nav.about)
    await page.locator('.lang-tag').first().focus()
    await page.keyboard.press('Tab') // to the next language, with its focus ring
    await page.waitForTimeout(50)
    await page.screenshot({ path: join(artifacts, `pref-640-${lang}-about-focus-${theme}.png`) })
    await openSection(page, nav.reminder)
    await page.locator('.pref-content .switch').first().click()
    await page.waitForSelector('.not-saved', { timeout: 2000 })
    expect(await overflowing(page, '.pref-page')).toEqual([])
    await page.screenshot({ path: join(artifacts, `pref-640-${lang}-not-saved-${theme}.png`) })
    await page.close()
  })

  const BUBBLES: [string, unknown][] = [
    ['reminder-fired', { kind: 'water', text: '该喝水了～', count_today: 3 }],
    ['reminder-fired', { kind: 'stretch', text: '起来活动一下吧～', count_today: 0 }],
    ['slacking-detected', { app_name: 'bilibili', text: '你又在摸鱼！' }],
    ['pomodoro-finished', { phase: 'work' }],
    ['pomodoro-finished', { phase: 'break' }],
  ]

  it.each(
    ['zh-CN', 'en'].flatMap((lang) =>
      ['journal', 'minimal'].flatMap((theme) =>
        [0.5, 0.75, 1, 1.25, 1.5].map((scale) => [lang, theme, scale] as const),
      ),
    ),
  )('every bubble in %s, %s, at pet_scale %s', async (lang, theme, scale) => {
    const W = Math.round(320 * scale)
    const H = Math.round(360 * scale)
    const page = await openPet(W, H, { theme, language: lang, pet_scale: scale })
    for (const [i, [event, payload]] of BUBBLES.entries()) {
      await page.evaluate(
        ({ event, payload }) =>
          (window as unknown as PageWindow).__TOVIKA__.dispatch(event, payload),
        { event, payload },
      )
      await page.waitForSelector('.bubble .btn')
      await page.waitForTimeout(650) // the jump is over
      // The pictures of the smallest pet show every bubble, the others the two largest.
      if (scale === 0.5 || i === 0 || i === 2) {
        await page.addStyleTag({ content: 'html{background:#dfe6ee}' })
        await page.screenshot({
          path: join(artifacts, `bubble-${lang}-${theme}-${scale}-${i}.png`),
        })
      }
      expect(await overflowing(page, '.bubble-slot')).toEqual([])
      const box = await page.evaluate(() => {
        const r = document.querySelector('.bubble')!.getBoundingClientRect()
        return { top: r.top, left: r.left, right: r.right }
      })
      expect(box.top).toBeGreaterThanOrEqual(0)
      expect(box.left).toBeGreaterThanOrEqual(0)
      expect(box.right).toBeLessThanOrEqual(W)
    }
    await page.close()
  })
})
