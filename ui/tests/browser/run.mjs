#!/usr/bin/env node
// Runs the browser tests of the built page: `node tests/browser/run.mjs [--dist DIR] [--only FILE]`.
// Exits 77 (skipped) when Debian's chromium is not installed; builds ui/dist first when no
// directory is given and none exists.
import { existsSync } from 'node:fs'
import { spawnSync } from 'node:child_process'
import { dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

const ui = resolve(dirname(fileURLToPath(import.meta.url)), '../..')
const chromium = process.env.TOVIKA_CHROMIUM || '/usr/bin/chromium'
if (!existsSync(chromium)) {
  console.log(`ui browser tests skipped: ${chromium} not found`)
  process.exit(77)
}
const at = process.argv.indexOf('--dist')
let dist = at > 0 ? resolve(process.argv[at + 1]) : resolve(ui, 'dist')
if (!existsSync(resolve(dist, 'index.html'))) {
  if (at > 0) {
    console.error(`no built page in ${dist}`)
    process.exit(1)
  }
  const built = spawnSync('npm', ['run', 'build'], { cwd: ui, stdio: 'inherit' })
  if (built.status !== 0) process.exit(built.status ?? 1)
}
const vitest = resolve(ui, 'node_modules/vitest/vitest.mjs')
// `--only FILE`: that test file alone.
const only = process.argv.indexOf('--only')
const files = only > 0 ? [process.argv[only + 1]] : []
const run = spawnSync(
  process.execPath,
  [vitest, 'run', '--config', 'vitest.browser.config.ts', ...files],
  {
    cwd: ui,
    stdio: 'inherit',
    env: { ...process.env, TOVIKA_UI_DIST: dist, TOVIKA_CHROMIUM: chromium },
  },
)
process.exit(run.status ?? 1)
