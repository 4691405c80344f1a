// The only door to the desktop shell. Outside the shell every caller skips its shell work.

export type Unlisten = () => void;

interface ShellBridge {
  inShell?: unknown;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  emit(event: string, payload: unknown): Promise<unknown> | void;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __VELARIN__?: ShellBridge;
  }
}

function bridge(): ShellBridge {
  const shell = window.__VELARIN__;
  if (!shell || shell.inShell !== true) throw new Error('not inside the desktop shell');
  return shell;
}

export function isInShell(): boolean {
  return window.__VELARIN__?.inShell === true;
}

/** Calls a native command; a refusal rejects with the shell's text. */
export async function invoke(command: string, args?: Record<string, unknown>): Promise<unknown> {
  return bridge().invoke(command, args);
}

/** Broadcasts an event to every window of the application. */
export async function emit(event: string, payload: unknown): Promise<void> {
  await bridge().emit(event, payload);
}

export async function listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
  return bridge().listen(event, handler);
}
