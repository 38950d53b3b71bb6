// What a preferences row tells the controls inside it: the ids of its label and description,
// so that a switch or a field is named by the row it stands in, and the label's text for the
// names that add words to it (a number field's unit).
import { inject, type InjectionKey } from 'vue'

export interface RowContext {
  labelId: string
  descId: string | undefined
  label: () => string
}

export const ROW_CONTEXT: InjectionKey<RowContext> = Symbol('pref-row')

/** The row around the calling control; none outside a row. */
export function useRowContext(): RowContext | undefined {
  return inject(ROW_CONTEXT, undefined)
}
