// The page's default settings record is the core's: tests/fixtures/default-settings.json holds
// the core's defaults as the core writes them (a C++ test compares the core with the same file).
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { coreDefaults } from './support/default-settings'
import * as fake from './support/fake-ipc'

vi.mock('../src/ipc', () => import('./support/fake-ipc'))

import { defaultSettings } from '../src/lib/settings'
import { useSettingsStore } from '../src/stores/settings'

beforeEach(() => {
  fake.resetFake()
  setActivePinia(createPinia())
})

describe('page defaults and core defaults', () => {
  it("defaultSettings() is the core's default record, member for member", () => {
    expect(defaultSettings()).toStrictEqual(coreDefaults())
  })

  it('the store starts with it, before the core has answered', () => {
    expect(useSettingsStore().settings).toStrictEqual(coreDefaults())
  })

  it('the store falls back to it when the core cannot be asked', async () => {
    fake.fail('get_settings', 'no core')
    const store = useSettingsStore()
    store.settings.character = 'cat'
    await store.load()
    expect(store.settings).toStrictEqual(coreDefaults())
  })
})
