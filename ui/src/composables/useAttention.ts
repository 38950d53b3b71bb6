// What the core tells the pet about the user's attention: while a full-screen window is in front
// ("quiet") the pet window hides, and comes back when it ends if it was this that hid it; while the
// session is locked ("locked") the pet's motion stops. The state is asked for once at start and
// followed through "attention-changed" from then on.
import { ref } from 'vue'
import { appWindow, invoke } from '../ipc'

interface AttentionPayload {
  quiet?: unknown
  away?: unknown
  locked?: unknown
}

export function useAttention() {
  const quiet = ref(false)
  const away = ref(false)
  const locked = ref(false)
  /** The pet window was visible when quiet began and this hid it. */
  let hiddenForQuiet = false
  // Changes are applied one after the other, so a quick on-off never leaves the window hidden.
  let chain: Promise<void> = Promise.resolve()

  async function applyQuiet(on: boolean) {
    if (on) {
      let visible = false
      try {
        visible = (await appWindow.isVisible()) === true
      } catch {
        visible = false
      }
      if (visible) {
        hiddenForQuiet = true
        await appWindow.hide().catch(() => {})
      }
    } else if (hiddenForQuiet) {
      hiddenForQuiet = false
      await appWindow.show().catch(() => {})
    }
  }

  function take(payload: AttentionPayload | null | undefined) {
    if (!payload || typeof payload !== 'object') return
    const nextQuiet = payload.quiet === true
    away.value = payload.away === true
    locked.value = payload.locked === true
    if (nextQuiet !== quiet.value) {
      quiet.value = nextQuiet
      chain = chain.then(() => applyQuiet(nextQuiet))
    }
  }

  async function fetch(): Promise<void> {
    try {
      take(await invoke<AttentionPayload>('get_attention'))
    } catch {
      // an older core or none: nothing is quiet, nothing locked
    }
  }

  return { quiet, away, locked, take, fetch }
}
