// A scripted stand-in for the desktop shell's page bridge. Each command answers from its queue
// (the last entry repeats); "hold" keeps the call pending until the test settles it. Events reach every
// page of the browser context that has the fake shell, the sender included, as the shell's broadcast does.
import type { Page } from '@playwright/test';
import type { ShellCommand } from '../../src/shellCommands';

export type Outcome = { value: unknown } | { refuse: string } | 'hold';

export interface ShellScript {
  inShell?: boolean;
  commands?: Partial<Record<ShellCommand, Outcome[]>>;
}

export interface ShellCall {
  command: string;
  args: unknown;
}

interface FakeShellControl {
  calls: ShellCall[];
  emitted: { event: string; payload: unknown }[];
  settle(command: string, outcome: Exclude<Outcome, 'hold'>): void;
}

declare global {
  interface Window {
    fakeShell: FakeShellControl;
  }
}

export async function installFakeShell(page: Page, script: ShellScript = {}) {
  await page.addInitScript(({ inShell = true, commands = {} }: ShellScript) => {
    const queues = Object.fromEntries(
      Object.entries(commands).map(([command, outcomes]) => [command, [...outcomes]]),
    );
    const held = new Map<string, ((outcome: Exclude<Outcome, 'hold'>) => void)[]>();
    const answer = (outcome: Exclude<Outcome, 'hold'>) =>
      // the real bridge rejects with the refusal's text, not an Error
      // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
      'refuse' in outcome ? Promise.reject(outcome.refuse) : Promise.resolve(outcome.value);
    const control: FakeShellControl = {
      calls: [],
      emitted: [],
      settle(command, outcome) {
        const waiting = held.get(command)?.shift();
        if (!waiting) throw new Error(`no held ${command} call`);
        waiting(outcome);
      },
    };
    window.fakeShell = control;
    const listeners = new Map<string, Set<(message: { event: string; payload: unknown }) => void>>();
    const deliver = (event: string, payload: unknown) => {
      for (const handler of listeners.get(event) ?? []) handler({ event, payload });
    };
    const broadcast = new BroadcastChannel('velarin-fake-shell');
    broadcast.onmessage = ({ data }: MessageEvent<{ event: string; payload: unknown }>) =>
      deliver(data.event, data.payload);
    window.__VELARIN__ = {
      inShell,
      invoke(command: string, args?: Record<string, unknown>) {
        control.calls.push({ command, args });
        const queue = queues[command] ?? [{ refuse: `Commande inconnue : ${command}` }];
        const outcome = queue.length > 1 ? queue.shift()! : queue[0];
        if (outcome !== 'hold') return answer(outcome);
        return new Promise((resolve) => {
          const waiting = held.get(command) ?? [];
          waiting.push((settled) => resolve(answer(settled)));
          held.set(command, waiting);
        });
      },
      emit(event: string, payload: unknown) {
        control.emitted.push({ event, payload });
        broadcast.postMessage({ event, payload });
        deliver(event, payload);
        return Promise.resolve();
      },
      listen(event: string, handler: (message: { event: string; payload: unknown }) => void) {
        const handlers = listeners.get(event) ?? new Set();
        handlers.add(handler);
        listeners.set(event, handlers);
        return Promise.resolve(() => void handlers.delete(handler));
      },
      // no overlay windows exist in these tests
      windows: () => Promise.resolve(['main']),
      setPosition: () => answer({ refuse: 'Fenêtre introuvable' }),
      setSize: () => answer({ refuse: 'Fenêtre introuvable' }),
      show: () => answer({ refuse: 'Fenêtre introuvable' }),
      close: () => answer({ refuse: 'Fenêtre introuvable' }),
    };
  }, script);
}

export const shellCalls = (page: Page) => page.evaluate(() => window.fakeShell.calls);
export const shellEmitted = (page: Page) => page.evaluate(() => window.fakeShell.emitted);
export const settle = (page: Page, command: ShellCommand, outcome: Exclude<Outcome, 'hold'>) =>
  page.evaluate(([name, result]) => window.fakeShell.settle(name, result), [command, outcome] as const);

export const ready = { value: { state: 'ready' } };
export const starting = { value: { state: 'starting' } };
