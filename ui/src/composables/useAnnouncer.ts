// A polite live region's text: what a screen reader says without the focus moving. The same words
// twice in a row change the region all the same (a trailing no-break space comes and goes, which
// is not read), so that they are said twice.
import { ref } from 'vue'

export function useAnnouncer() {
  const message = ref('')

  function announce(text: string) {
    message.value = message.value === text ? `${text}\u00a0` : text
  }

  return { message, announce }
}
