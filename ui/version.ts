// The program's version for the page build. Its one source is the root CMakeLists.txt line
// `project(tovika VERSION x.y.z ...)`: the CMake build passes it in TOVIKA_VERSION, and a plain
// `vite build` or `vitest` run reads it from that file.
import { readFileSync } from 'node:fs'

const VERSION = /^\d+(\.\d+){0,3}$/
const PROJECT_LINE = /^[ \t]*project\s*\(\s*tovika\b[^)]*?\bVERSION\s+([^\s)]+)/im

/** The version of the `project(tovika VERSION ...)` command in a CMakeLists.txt text. */
export function projectVersion(cmakeLists: string): string {
  const m = PROJECT_LINE.exec(cmakeLists)
  if (!m) throw new Error('CMakeLists.txt has no `project(tovika VERSION x.y.z ...)` line')
  if (!VERSION.test(m[1])) throw new Error(`CMakeLists.txt: "${m[1]}" is not a version like 1.2.3`)
  return m[1]
}

/** TOVIKA_VERSION when set (and not empty), else the version declared in `cmakeListsPath`. */
export function tovikaVersion(
  env: Record<string, string | undefined>,
  cmakeListsPath: string,
): string {
  const given = env.TOVIKA_VERSION?.trim()
  if (given) {
    if (!VERSION.test(given))
      throw new Error(`TOVIKA_VERSION="${given}" is not a version like 1.2.3`)
    return given
  }
  let text: string
  try {
    text = readFileSync(cmakeListsPath, 'utf8')
  } catch (err) {
    throw new Error(`cannot read the version from ${cmakeListsPath}: ${(err as Error).message}`)
  }
  return projectVersion(text)
}
