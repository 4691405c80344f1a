// The only door to the desktop shell. Outside the shell every caller skips its shell work.
import type { ShellCommand, ShellCommandRest } from './shellCommands';

export type Unlisten = () => void;

interface ShellBridge {
  inShell?: unknown;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  emit(event: string, payload: unknown): Promise<unknown> | void;
  listen(event: string, handler: (message: { event: string; payload: unknown }) => void): Promise<Unlisten>;
  windows(): Promise<unknown>;
  setPosition(label: string, x: number, y: number): Promise<unknown>;
  setSize(label: string, width: number, height: number): Promise<unknown>;
  show(label: string): Promise<unknown>;
  close(label: string): Promise<unknown>;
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
export async function invoke<C extends ShellCommand>(
  command: C,
  ...args: ShellCommandRest<C>
): Promise<unknown> {
  return bridge().invoke(command, args[0]);
}

/** Broadcasts an event to every window of the application. */
export async function emit(event: string, payload: unknown): Promise<void> {
  await bridge().emit(event, payload);
}

/** Receives the payload of every broadcast of the event until the returned function is called. */
export async function listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
  return bridge().listen(event, (message) => handler(message.payload));
}

// Window operations by label; each rejects with the shell's text when refused.

/** The labels of the open windows, as the shell lists them. */
export async function windowLabels(): Promise<unknown> {
  return bridge().windows();
}

export async function setWindowPosition(label: string, x: number, y: number): Promise<void> {
  await bridge().setPosition(label, x, y);
}

export async function setWindowSize(label: string, width: number, height: number): Promise<void> {
  await bridge().setSize(label, width, height);
}

export async function showWindow(label: string): Promise<void> {
  await bridge().show(label);
}

export async function closeWindow(label: string): Promise<void> {
  await bridge().close(label);
}
