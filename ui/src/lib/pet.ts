// Timing, sizes and small pure helpers of the pet window.
import { effectiveScale } from './settings'

export const BASE_WIDTH = 320
export const BASE_HEIGHT = 360
export const BLINK_DELAY: [number, number] = [3000, 6000]
export const BLINK_MS = 140
export const WALK_DELAY: [number, number] = [20000, 40000]
export const WALK_MS = 1200
export const WALK_RANGE_PX = 64
export const JUMP_MS = 600
export const BUBBLE_MS = 30000
export const CLICK_DELAY_MS = 260
export const DRAG_THRESHOLD_PX = 4
export const DRAG_RELEASE_MS = 60

/** Uniform in [min, max). */
export function randomBetween(min: number, max: number): number {
  return min + Math.random() * (max - min)
}

/** The pet window's inner size in logical pixels for a `pet_scale` (0 or missing: 1). */
export function windowSize(petScale: unknown): { width: number; height: number } {
  const s = effectiveScale(petScale)
  return { width: Math.round(BASE_WIDTH * s), height: Math.round(BASE_HEIGHT * s) }
}

/** mm:ss with at least two minute digits: 1500 → 25:00, 299 → 04:59, 6000 → 100:00. */
export function formatCountdown(remainingSecs: number): string {
  const r = Number.isFinite(remainingSecs) && remainingSecs > 0 ? Math.floor(remainingSecs) : 0
  const minutes = Math.floor(r / 60)
  const seconds = r % 60
  return `${String(minutes).padStart(2, '0')}:${String(seconds).padStart(2, '0')}`
}
