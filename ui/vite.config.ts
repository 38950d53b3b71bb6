import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import { tovikaVersion } from './version'

const version = tovikaVersion(
  process.env,
  fileURLToPath(new URL('../CMakeLists.txt', import.meta.url)),
)

// The build output is embedded into the program and served from its own scheme: one document,
// one script, one style sheet and the files of public/ (tray.png). Nothing is fetched from
// elsewhere at run time.
export default defineConfig({
  plugins: [vue()],
  base: '/',
  define: {
    __TOVIKA_VERSION__: JSON.stringify(version),
  },
  build: {
    target: 'es2020',
    modulePreload: false,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  test: {
    environment: 'happy-dom',
    include: ['tests/**/*.test.ts'],
    exclude: ['tests/browser/**', 'node_modules/**'],
    restoreMocks: true,
  },
})
