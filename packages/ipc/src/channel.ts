// A stream of messages for one call (update download progress); the call is given `channel.id`.
import { registerCallback, unregisterCallback } from "./bridge";

export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void = () => {};

  constructor(onmessage?: (message: T) => void) {
    if (onmessage) this.onmessage = onmessage;
    this.id = registerCallback((message) => this.onmessage(message as T));
  }

  /** Stops delivery to this channel. */
  close(): void {
    unregisterCallback(this.id);
  }

  toJSON(): number {
    return this.id;
  }
}
