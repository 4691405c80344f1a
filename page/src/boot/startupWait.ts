import { isJsonObject } from '../records/json';

export const STARTUP_TIMEOUT_TEXT =
  'Le service local met trop de temps à démarrer. Fermez puis relancez l’application.';
export const STARTUP_FAILURE_TEXT = 'Impossible de démarrer le service local.';

const STARTUP_LIMIT_MS = 30_000;
const STATUS_PAUSE_MS = 150;

export interface StartupWaitClock {
  now(): number;
  sleep(ms: number): Promise<void>;
}

/**
 * Polls the service status until it is ready. Answers null when it is, otherwise the error text to show.
 * The deadline is tested only before each query, so a query started in time is still honoured.
 */
export async function waitForService(
  queryStatus: () => Promise<unknown>,
  clock: StartupWaitClock,
): Promise<string | null> {
  const deadline = clock.now() + STARTUP_LIMIT_MS;
  while (clock.now() < deadline) {
    let status: unknown;
    try {
      status = await queryStatus();
    } catch {
      return STARTUP_FAILURE_TEXT;
    }
    if (!isJsonObject(status) || typeof status.state !== 'string') return STARTUP_FAILURE_TEXT;
    if (status.state === 'ready') return null;
    if (status.state === 'failed') {
      // a failure without its sentence must still stop on the error screen
      return typeof status.message === 'string' && status.message !== ''
        ? status.message
        : STARTUP_FAILURE_TEXT;
    }
    await clock.sleep(STATUS_PAUSE_MS);
  }
  return STARTUP_TIMEOUT_TEXT;
}
