// Every text the page shows comes from the catalogues: no words written into the templates, and no
// Chinese text in the page's code, except the few named here.
import { readdirSync, readFileSync } from 'node:fs'
import { join, relative, resolve } from 'node:path'
import { describe, expect, it } from 'vitest'
import { parse } from 'vue/compiler-sfc'
import { catalogues } from '../src/lib/i18n'

const SRC = resolve(__dirname, '../src')

/** Words that are the same in every language: the product's and the maker's names. */
const NAMES = ['Tovika', 'Lumarel']

/** Files whose texts are no page texts: the stored default record, a console warning. */
const NOT_SHOWN = new Set(['lib/settings.ts', 'lib/windows.ts'])

/** Attributes the user reads or hears. */
const VISIBLE_ATTRS = new Set(['title', 'placeholder', 'aria-label', 'alt', 'label', 'desc'])

const CJK = /[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]/

function files(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? files(join(dir, e.name)) : [join(dir, e.name)],
  )
}

/** A written text the user would see: any letter left once the names are taken out. */
function isWords(text: string): boolean {
  let rest = text
  for (const name of NAMES) rest = rest.split(name).join('')
  return /\p{L}/u.test(rest)
}

/** The string literals of a piece of script (quotes and template literals, as written). */
function literals(code: string): string[] {
  return [...code.matchAll(/'(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*"|`(?:[^`\\]|\\.)*`/g)].map(
    (m) => m[0],
  )
}

/** A literal that names a catalogue text ('prefs.title') rather than being one. */
function isId(literal: string): boolean {
  return Object.prototype.hasOwnProperty.call(catalogues.en, literal.slice(1, -1))
}

/** A literal written as a text: not an id, with letters beside its ${…} parts. */
function isLiteralText(literal: string): boolean {
  return !isId(literal) && isWords(literal.replace(/\$\{[^}]*\}/g, ''))
}

function withoutComments(code: string): string {
  return code.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"`])\/\/.*$/gm, '$1')
}

interface TemplateNode {
  type: number
  content?: string | { content?: string }
  children?: TemplateNode[]
  props?: { type: number; name: string; value?: { content: string }; exp?: { content: string } }[]
  loc: { start: { line: number } }
}

/** What a template writes that the user would read: static texts and attributes, and the
 * Chinese in its expressions. */
function templateFindings(node: TemplateNode, out: string[]): void {
  const expression = (code: string | undefined) => {
    for (const lit of literals(code ?? '')) if (CJK.test(lit)) out.push(lit)
  }
  if (node.type === 2 && typeof node.content === 'string' && isWords(node.content)) {
    out.push(node.content.trim())
  }
  if (node.type === 5 && typeof node.content === 'object') expression(node.content.content)
  for (const p of node.props ?? []) {
    if (p.type === 6 && VISIBLE_ATTRS.has(p.name) && p.value && isWords(p.value.content)) {
      out.push(`${p.name}="${p.value.content}"`)
    }
    if (p.type === 7) expression(p.exp?.content)
  }
  for (const child of node.children ?? []) templateFindings(child, out)
}

/** What a piece of script writes that the user would read: Chinese literals, and literal texts
 * of menu items, bubbles and buttons. */
function scriptFindings(code: string, path: string): string[] {
  if (NOT_SHOWN.has(path)) return []
  const clean = withoutComments(code)
  const out: string[] = []
  for (const lit of literals(clean)) if (CJK.test(lit)) out.push(lit)
  for (const m of clean.matchAll(
    /\b(?:text|label|tooltip|placeholder)\s*:\s*('[^']*'|"[^"]*"|`[^`]*`)/g,
  )) {
    if (isLiteralText(m[1])) out.push(m[0])
  }
  for (const m of clean.matchAll(/\bshow\(\s*('[^']*'|"[^"]*"|`[^`]*`)/g)) {
    if (isLiteralText(m[1])) out.push(m[0])
  }
  return out
}

/** Everything the page's sources write that is no catalogue text, by file. */
export function findings(sources: Record<string, string>): Record<string, string[]> {
  const result: Record<string, string[]> = {}
  for (const [path, source] of Object.entries(sources)) {
    const out: string[] = []
    if (path.endsWith('.vue')) {
      const { descriptor } = parse(source, { filename: path })
      if (descriptor.template?.ast) templateFindings(descriptor.template.ast as TemplateNode, out)
      for (const block of [descriptor.script, descriptor.scriptSetup]) {
        if (block) out.push(...scriptFindings(block.content, path))
      }
    } else if (path.endsWith('.ts')) {
      out.push(...scriptFindings(source, path))
    }
    if (out.length > 0) result[path] = out
  }
  return result
}

describe('texts outside the catalogues', () => {
  it('the page writes none', () => {
    const sources = Object.fromEntries(
      files(SRC).map((f) => [relative(SRC, f).split('\\').join('/'), readFileSync(f, 'utf8')]),
    )
    expect(Object.keys(sources)).toContain('lib/petMenu.ts')
    expect(findings(sources)).toEqual({})
  })

  it.each([
    { what: 'a Chinese label', path: 'A.vue', source: '<template><b>设置</b></template>' },
    { what: 'an English word', path: 'A.vue', source: '<template><b>Settings</b></template>' },
    {
      what: 'a placeholder',
      path: 'A.vue',
      source: '<template><input placeholder="Add one" /></template>',
    },
    {
      what: 'Chinese in an expression',
      path: 'A.vue',
      source: `<template><b>{{ on ? '开' : t('x') }}</b></template>`,
    },
    {
      what: 'a bound Chinese title',
      path: 'A.vue',
      source: `<template><P :title="'提醒'" /></template>`,
    },
    { what: 'a menu item', path: 'lib/m.ts', source: `MenuItem.new({ id: 'a', text: 'Quit' })` },
    { what: 'a bubble', path: 'x/r.ts', source: 'bubbles.show(`Break for ${n} min`, null, [])' },
    { what: 'a button', path: 'x/r.ts', source: `const a = [{ label: 'OK', primary: true }]` },
    { what: 'Chinese in script', path: 'x/r.ts', source: `const s = '好的'` },
  ])('finds $what', ({ path, source }) => {
    expect(findings({ [path]: source })[path]).toHaveLength(1)
  })

  it.each([
    { what: 'the names', source: '<template><b>Tovika</b> <i>Lumarel</i></template>' },
    { what: 'symbols and numbers', source: '<template><b>× 50% · 1</b></template>' },
    {
      what: 'catalogue lookups',
      source: `<template><b :title="t('a.b')">{{ t('c') }}</b></template>`,
    },
    { what: 'comments', source: `<script setup lang="ts">\n// 提醒 Settings\n</script>` },
  ])('lets $what pass', ({ source }) => {
    expect(findings({ 'A.vue': source })).toEqual({})
  })
})
