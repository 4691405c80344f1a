import { waitForService, type StartupWaitClock } from './startupWait';

export interface StartupResult {
  version: string | null;
  error: string | null;
}

type Invoke = (command: 'desktop_update_version' | 'desktop_backend_status') => Promise<unknown>;

/** Waits for the service while asking for the running version; the outcome needs both answers. */
export async function runStartup(invoke: Invoke, clock: StartupWaitClock): Promise<StartupResult> {
  const version = invoke('desktop_update_version').then(
    (answer) => (typeof answer === 'string' && answer !== '' ? answer : null),
    () => null,
  );
  const error = await waitForService(() => invoke('desktop_backend_status'), clock);
  return { version: await version, error };
}

export const realClock: StartupWaitClock = {
  now: () => performance.now(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};

/** True when the address has an "overlay" query parameter, whatever its value. */
export function isOverlayPage(search: string): boolean {
  return new URLSearchParams(search).has('overlay');
}
