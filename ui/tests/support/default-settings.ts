// The core's default settings record as the core writes it (tests/fixtures/default-settings.json
// at the top of the tree; a C++ test compares the core with the same file). A fresh copy on every
// call.
import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import type { Settings } from '../../src/lib/settings'

const FIXTURE = resolve(__dirname, '../../../tests/fixtures/default-settings.json')

export function coreDefaults(): Settings {
  return JSON.parse(readFileSync(FIXTURE, 'utf8')) as Settings
}
