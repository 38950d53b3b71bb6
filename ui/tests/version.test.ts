// The version the page build puts in: TOVIKA_VERSION, else the root CMakeLists.txt's project().
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { afterAll, describe, expect, it } from 'vitest'
import { projectVersion, tovikaVersion } from '../version'
import { cmakeVersion } from './support/cmake-version'

describe('version of a project() line', () => {
  it.each([
    ['project(tovika VERSION 0.1.1 LANGUAGES C CXX)', '0.1.1'],
    [
      'cmake_minimum_required(VERSION 3.25)\nproject(tovika VERSION 2.10.3 LANGUAGES C CXX)',
      '2.10.3',
    ],
    ['  project( tovika\n  VERSION 1.2.3.4\n  LANGUAGES CXX)', '1.2.3.4'],
    ['PROJECT(tovika VERSION 3)', '3'],
    ['project(tovika LANGUAGES C CXX VERSION 4.5.6)', '4.5.6'],
  ])('%j → %s', (text, version) => {
    expect(projectVersion(text)).toBe(version)
  })

  it.each([
    ['no project line', 'cmake_minimum_required(VERSION 3.25)', /no `project\(tovika VERSION/],
    [
      'a project without a version',
      'cmake_minimum_required(VERSION 3.25)\nproject(tovika LANGUAGES C)',
      /no `project\(tovika VERSION/,
    ],
    ['another project', 'project(other VERSION 1.0.0)', /no `project\(tovika VERSION/],
    ['a commented-out line', '# project(tovika VERSION 1.0.0)', /no `project\(tovika VERSION/],
    ['a variable', 'project(tovika VERSION ${V})', /"\$\{V\}" is not a version/],
  ])('%s is refused', (_name, text, error) => {
    expect(() => projectVersion(text)).toThrow(error)
  })
})

describe('version of the build', () => {
  const dir = mkdtempSync(join(tmpdir(), 'tovika-version-'))
  const lists = join(dir, 'CMakeLists.txt')
  writeFileSync(lists, 'project(tovika VERSION 7.8.9 LANGUAGES CXX)\n')
  afterAll(() => rmSync(dir, { recursive: true, force: true }))

  it.each([
    { env: {}, version: '7.8.9' },
    { env: { TOVIKA_VERSION: '' }, version: '7.8.9' },
    { env: { TOVIKA_VERSION: '1.2.3' }, version: '1.2.3' },
    { env: { TOVIKA_VERSION: ' 1.2.3\n' }, version: '1.2.3' },
  ])('TOVIKA_VERSION $env.TOVIKA_VERSION → $version', ({ env, version }) => {
    expect(tovikaVersion(env, lists)).toBe(version)
  })

  it('refuses a TOVIKA_VERSION that is not a version', () => {
    expect(() => tovikaVersion({ TOVIKA_VERSION: 'v1.2' }, lists)).toThrow(
      'TOVIKA_VERSION="v1.2" is not a version like 1.2.3',
    )
  })

  it('names the file it cannot read', () => {
    expect(() => tovikaVersion({}, join(dir, 'missing.txt'))).toThrow(
      /cannot read the version from .*missing\.txt/,
    )
  })

  it('reads the root CMakeLists.txt as the page build does', () => {
    expect(tovikaVersion({}, resolve(__dirname, '../../CMakeLists.txt'))).toBe(cmakeVersion())
  })

  it('is what the page tests were built with', () => {
    expect(__TOVIKA_VERSION__).toBe(cmakeVersion())
  })
})
