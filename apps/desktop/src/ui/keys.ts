// Key-event helpers shared by the dialogs.

/** True while an input method is composing: Enter and Escape then belong to it, not to the dialog. */
export function isComposing(event: KeyboardEvent): boolean {
  return event.isComposing || event.keyCode === 229;
}
