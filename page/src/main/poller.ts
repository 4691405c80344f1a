import { systemClock, type Clock } from '../overlay/clock';

/**
 * Runs work at once and then every period. A tick that finds the previous run still going does nothing,
 * so runs never overlap and ticks are never queued. Answers the stop function.
 */
export function startPoller(
  run: () => Promise<void>,
  periodMs: number,
  clock: Pick<Clock, 'every'> = systemClock,
): () => void {
  let running = false;
  const tick = () => {
    if (running) return;
    running = true;
    run()
      .catch(() => undefined)
      .finally(() => {
        running = false;
      });
  };
  tick();
  return clock.every(periodMs, tick);
}
