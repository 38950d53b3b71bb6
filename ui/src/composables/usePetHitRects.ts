// Where the pet window takes the pointer: the character, the countdown badge and the bubble with
// its buttons, as a few rectangles in window pixels, sent to the shell whenever they change; clicks
// on the rest of the transparent window reach whatever is below it. (The Windows shell makes them
// the window's region, the GTK shell in composited rendering its input shape; in software rendering
// the GTK shell shapes the window from the page's pixels and ignores them.)
//
// Nothing is read per frame. The page is measured only when something that moves or resizes a
// part changes: a walk starting or ending, a jump, the badge or the bubble coming or going, the
// size or the character, or a part's own box (a ResizeObserver: the bubble's text, the badge's
// digits, the window following `pet_scale`). The rectangles allow for what runs between those
// moments: the breath and the steps of a walk above the character, a jump while it lasts, and a
// walk's whole stretch while it runs. Rounded out to a grid with a margin, they change only when a
// part has really moved, and an unchanged set is not sent again.
import { nextTick, onScopeDispose, watch, type Ref } from 'vue'
import { appWindow, type HitRect } from '../ipc'

/** The grid the rectangles are rounded out to, and the margin around each part (page pixels). */
export const HIT_GRID = 8
export const HIT_MARGIN = 4
/** Design pixels of the character (drawn × 1.1 × scale) beyond its box: the cat's whiskers… */
const CHARACTER_SIDE = 10
/** …the breath (3.5 % of its height) and a step (5) above it, and the top of a jump (26 × 1.04). */
const BREATH_RISE = 0.035
const STEP_RISE = 5
const JUMP_RISE = 28
/** The bubble's tail below its box. */
const BUBBLE_TAIL = 12

export interface PetHitParts {
  /** The page's root: the window's inner area. */
  root: Ref<HTMLElement | null>
  /** The element that moves with the walk (translated by `offset`). */
  track: Ref<HTMLElement | null>
  /** The character's box, scaled by 1.1 × scale. */
  character: Ref<HTMLElement | null>
  /** Offset of the walk now (the target while a walk runs), whether one runs, whether it jumps. */
  offset: () => number
  walking: () => boolean
  jumping: () => boolean
  scale: () => number
  /** Anything else whose change can move or resize a part (badge and bubble shown, character). */
  shape: () => unknown
}

interface Box {
  left: number
  top: number
  right: number
  bottom: number
}

function rounded(b: Box, width: number, height: number): HitRect | null {
  const left = Math.max(0, Math.floor((b.left - HIT_MARGIN) / HIT_GRID) * HIT_GRID)
  const top = Math.max(0, Math.floor((b.top - HIT_MARGIN) / HIT_GRID) * HIT_GRID)
  const right = Math.min(width, Math.ceil((b.right + HIT_MARGIN) / HIT_GRID) * HIT_GRID)
  const bottom = Math.min(height, Math.ceil((b.bottom + HIT_MARGIN) / HIT_GRID) * HIT_GRID)
  if (!(right > left && bottom > top)) return null
  return { x: left, y: top, width: right - left, height: bottom - top }
}

export function usePetHitRects(parts: PetHitParts) {
  /** The walk's stretch: the offsets the track passes between while a walk runs. */
  let from = 0
  let to = 0
  let sent = ''
  let pending = false
  let started = false
  let stopped = false
  const observer =
    typeof ResizeObserver === 'function' ? new ResizeObserver(() => schedule()) : null
  const observed = new Set<Element>()

  function observe(els: Element[]) {
    if (!observer) return
    for (const el of observed) {
      if (!els.includes(el)) {
        observer.unobserve(el)
        observed.delete(el)
      }
    }
    for (const el of els) {
      if (!observed.has(el)) {
        observer.observe(el)
        observed.add(el)
      }
    }
  }

  /** The rectangles of what the page draws now, in the root's coordinates. */
  function measure(): HitRect[] | null {
    const root = parts.root.value
    const track = parts.track.value
    const character = parts.character.value
    if (!root || !track || !character) return null
    const origin = root.getBoundingClientRect()
    const width = root.clientWidth || origin.width
    const height = root.clientHeight || origin.height
    // Where the walk (its pacer, or the CSS transition of a benchmark build) has the track now:
    // the parts inside it are placed from their resting position (offset 0) over the walk's stretch.
    const now = track.getBoundingClientRect().left - origin.left - track.offsetLeft
    const stretch = (r: DOMRect, extra: Partial<Box> = {}): Box => ({
      left: r.left - origin.left - now + Math.min(from, to) - (extra.left ?? 0),
      right: r.right - origin.left - now + Math.max(from, to) + (extra.right ?? 0),
      top: r.top - origin.top - (extra.top ?? 0),
      bottom: r.bottom - origin.top + (extra.bottom ?? 0),
    })
    const k = 1.1 * parts.scale()
    const c = character.getBoundingClientRect()
    const rise = BREATH_RISE * c.height + STEP_RISE * k + (parts.jumping() ? JUMP_RISE * k : 0)
    const boxes: Box[] = [
      stretch(c, { left: CHARACTER_SIDE * k, right: CHARACTER_SIDE * k, top: rise }),
    ]
    const badge = track.querySelector('.pomo-bubble')
    if (badge) boxes.push(stretch(badge.getBoundingClientRect()))
    const bubble = root.querySelector('.bubble-slot')
    if (bubble) {
      const b = bubble.getBoundingClientRect()
      boxes.push({
        left: b.left - origin.left,
        right: b.right - origin.left,
        top: b.top - origin.top,
        bottom: b.bottom - origin.top + BUBBLE_TAIL,
      })
    }
    observe([root, character, ...(badge ? [badge] : []), ...(bubble ? [bubble] : [])])
    return boxes.map((b) => rounded(b, width, height)).filter((r): r is HitRect => r !== null)
  }

  function update() {
    pending = false
    if (stopped) return
    const rects = measure()
    if (!rects || rects.length === 0) return
    const key = JSON.stringify(rects)
    if (key === sent) return
    sent = key
    appWindow.setHitRects(rects).catch((err) => {
      // Sent again at the next change.
      sent = ''
      console.warn('set hit rects failed', err)
    })
  }

  /** Measures once the DOM has taken the latest change (several changes at once: one measure). */
  function schedule() {
    if (!started || pending || stopped) return
    pending = true
    void nextTick(update)
  }

  watch(
    () => [parts.offset(), parts.walking()] as const,
    ([offset, walking], [before]) => {
      if (walking) {
        from = before
        to = offset
      } else {
        from = to = offset
      }
      schedule()
    },
  )
  watch(() => [parts.jumping(), parts.scale(), parts.shape()], schedule, { deep: true })

  /** Sends the first set (until then the GTK shell gives the pointer the whole window, the
   * Windows shell the character's usual box). */
  function start() {
    started = true
    from = to = parts.offset()
    schedule()
  }

  onScopeDispose(() => {
    stopped = true
    observer?.disconnect()
  })

  return { start, update }
}
