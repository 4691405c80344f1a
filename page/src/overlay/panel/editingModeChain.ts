// Editing-mode requests go to the shell one after the other, so it sees "on" and "off" in the order made.

export type SendEditingMode = (editing: boolean) => Promise<unknown>;

export class EditingModeChain {
  private tail: Promise<unknown> = Promise.resolve();

  /** `send` is null outside the shell, where every request completes at once. */
  constructor(private readonly send: SendEditingMode | null) {}

  /** Resolves once the shell accepted, rejects with its refusal. */
  request(editing: boolean): Promise<void> {
    const send = this.send;
    if (!send) return Promise.resolve();
    const sent = this.tail.then(() => send(editing));
    this.tail = sent.catch(() => undefined);
    return sent.then(() => undefined);
  }
}
