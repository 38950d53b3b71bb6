import { defineConfig } from 'vitest/config'

// The built page in Debian's Chromium (playwright-core, no browser download). Run through
// tests/e2e/run.mjs, which skips when chromium is absent.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/e2e/**/*.e2e.test.ts'],
    testTimeout: 60000,
    hookTimeout: 60000,
    fileParallelism: false,
  },
})
