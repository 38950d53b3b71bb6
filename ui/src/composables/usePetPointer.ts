// Click, double click and drag on the pet. A click toggles the pomodoro 260 ms later unless a
// double click (which opens the preferences) or a drag comes first; a press that moves more
// than 4 px starts a window drag, and the click its release produces is ignored. Where the
// system's move loop keeps the release from the page (Windows), the shell's "window-drag-ended"
// ends the drag instead.
import { onScopeDispose } from 'vue'
import { appWindow, listen } from '../ipc'
import { CLICK_DELAY_MS, DRAG_RELEASE_MS, DRAG_THRESHOLD_PX } from '../lib/pet'
import { useTimer } from './useTimer'

export interface PetPointerActions {
  click: () => void
  doubleClick: () => void
}

export function usePetPointer(actions: PetPointerActions) {
  const pendingClick = useTimer()
  const dragEnd = useTimer()
  let dragStart: { x: number; y: number } | null = null
  let dragging = false

  function onClick() {
    if (dragging) return
    pendingClick.start(actions.click, CLICK_DELAY_MS)
  }

  function onDoubleClick() {
    pendingClick.cancel()
    actions.doubleClick()
  }

  function onMove(e: MouseEvent) {
    if (!dragStart) return
    const distance = Math.hypot(e.clientX - dragStart.x, e.clientY - dragStart.y)
    if (distance <= DRAG_THRESHOLD_PX) return
    dragging = true
    pendingClick.cancel()
    window.removeEventListener('mousemove', onMove)
    appWindow.startDragging().catch(() => {})
  }

  function onRelease() {
    window.removeEventListener('mousemove', onMove)
    window.removeEventListener('mouseup', onRelease)
    dragStart = null
    if (dragging) {
      dragEnd.start(() => {
        dragging = false
      }, DRAG_RELEASE_MS)
    }
  }

  /** A press anywhere in the page; presses on a bubble or the badge are left alone. */
  function onPress(e: MouseEvent) {
    const target = e.target as Element | null
    if (target && typeof target.closest === 'function' && target.closest('.bubble, .pomo-bubble')) {
      return
    }
    if (e.button !== 0) return
    dragStart = { x: e.clientX, y: e.clientY }
    window.removeEventListener('mousemove', onMove)
    window.removeEventListener('mouseup', onRelease)
    window.addEventListener('mousemove', onMove)
    window.addEventListener('mouseup', onRelease, { once: true })
  }

  // The drag's release as the shell saw it; nothing to do when the page saw it itself.
  let unlisten: (() => void) | null = null
  let disposed = false
  void listen('window-drag-ended', () => {
    if (dragStart) onRelease()
  }).then((stop) => {
    if (disposed) stop()
    else unlisten = stop
  })

  onScopeDispose(() => {
    disposed = true
    unlisten?.()
    window.removeEventListener('mousemove', onMove)
    window.removeEventListener('mouseup', onRelease)
  })

  return { onPress, onClick, onDoubleClick }
}
