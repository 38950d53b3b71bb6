// Two-tone sine chimes synthesised on the page's one audio context.

export type ChimeKind = 'reminder' | 'slacking' | string

const TONES: Record<'reminder' | 'other', [number, number]> = {
  reminder: [880, 1174.66],
  other: [659.25, 523.25],
}

export const TONE_GAP = 0.18
const PEAK = 0.14
const PEAK_AT = 0.02
const FLOOR = 0.001
const FLOOR_AT = 0.35
const STOP_AT = 0.4

let context: AudioContext | null = null

function audioContext(): AudioContext {
  if (!context) {
    // Older WebKit engines offer only webkitAudioContext.
    const w = window as Window & {
      AudioContext?: typeof AudioContext
      webkitAudioContext?: typeof AudioContext
    }
    const Ctor = (w.AudioContext ?? w.webkitAudioContext) as typeof AudioContext
    context = new Ctor()
  }
  return context as AudioContext
}

export function chimeTones(kind: ChimeKind = 'reminder'): [number, number] {
  return kind === 'reminder' ? TONES.reminder : TONES.other
}

/** Plays one chime at once. Never throws: no audio means no sound. */
export function playChime(kind: ChimeKind = 'reminder'): void {
  try {
    const ctx = audioContext()
    if (ctx.state === 'suspended') {
      const resumed = ctx.resume()
      if (resumed && typeof resumed.catch === 'function') resumed.catch(() => {})
    }
    chimeTones(kind).forEach((frequency, i) => {
      const t0 = ctx.currentTime + i * TONE_GAP
      const osc = ctx.createOscillator()
      const gain = ctx.createGain()
      osc.type = 'sine'
      osc.frequency.value = frequency
      osc.connect(gain)
      gain.connect(ctx.destination)
      gain.gain.setValueAtTime(0, t0)
      gain.gain.linearRampToValueAtTime(PEAK, t0 + PEAK_AT)
      gain.gain.exponentialRampToValueAtTime(FLOOR, t0 + FLOOR_AT)
      osc.start(t0)
      osc.stop(t0 + STOP_AT)
    })
  } catch {
    // audio unavailable or blocked: silence
  }
}
