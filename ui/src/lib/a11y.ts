// Keyboard rules of the page's composite controls: the section tabs of the preferences and the
// radio groups (character and theme cards, size and motion tags). Each group is a single stop of
// Tab; inside it the arrow keys move (and wrap), Home and End go to the ends.

/**
 * The index the key moves to among `count` items from `index`: Up and Left step back, Down and
 * Right forward (both wrapping), Home to the first, End to the last; null for any other key, a
 * key with Alt, Ctrl or Meta held, or an empty group.
 */
export function stepIndex(
  e: Pick<KeyboardEvent, 'key' | 'altKey' | 'ctrlKey' | 'metaKey'>,
  index: number,
  count: number,
): number | null {
  if (count <= 0 || e.altKey || e.ctrlKey || e.metaKey) return null
  const from = Math.min(Math.max(index, 0), count - 1)
  switch (e.key) {
    case 'Home':
      return 0
    case 'End':
      return count - 1
    case 'ArrowUp':
    case 'ArrowLeft':
      return (from - 1 + count) % count
    case 'ArrowDown':
    case 'ArrowRight':
      return (from + 1) % count
    default:
      return null
  }
}

/** The item that takes Tab in a group: the chosen one, the first when none is chosen. */
export function tabStop(chosen: number): number {
  return chosen >= 0 ? chosen : 0
}

/** Moves the focus to the `index`-th item of `role` in the group around `from`. */
export function focusInGroup(from: EventTarget | null, role: 'radio' | 'tab', index: number) {
  const el = from as HTMLElement | null
  const group = el?.closest(role === 'tab' ? '[role="tablist"]' : '[role="radiogroup"]')
  const items = group?.querySelectorAll<HTMLElement>(`[role="${role}"]`)
  items?.[index]?.focus()
}

/**
 * A key on the `index`-th of `count` radio items: Space and Enter choose it, the arrows, Home and
 * End choose another and move the focus there. The keys it takes are not passed on.
 */
export function onRadioKey(
  e: KeyboardEvent,
  index: number,
  count: number,
  choose: (index: number) => void,
) {
  if ((e.key === ' ' || e.key === 'Enter') && !e.altKey && !e.ctrlKey && !e.metaKey) {
    e.preventDefault()
    choose(index)
    return
  }
  const to = stepIndex(e, index, count)
  if (to === null) return
  e.preventDefault()
  choose(to)
  focusInGroup(e.currentTarget, 'radio', to)
}
