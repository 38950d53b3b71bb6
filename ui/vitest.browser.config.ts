import { defineConfig } from 'vitest/config'

// The built page in Debian's Chromium (playwright-core, no browser download). Run through
// tests/browser/run.mjs, which skips when chromium is absent.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/browser/**/*.test.ts'],
    testTimeout: 60000,
    hookTimeout: 60000,
    fileParallelism: false,
  },
})
