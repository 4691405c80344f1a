/**
 * Wall-clock milliseconds with sub-millisecond resolution. Times taken in different windows are comparable
 * because each adds its own elapsed time to its own time origin.
 */
export function wallClockNow(): number {
  const timing = globalThis.performance;
  if (timing && Number.isFinite(timing.timeOrigin) && timing.timeOrigin > 0) {
    return timing.timeOrigin + timing.now();
  }
  return Date.now();
}

/** Time and repeating timers, passed in so that the overlay's rules can run on a fake clock. */
export interface Clock {
  now(): number;
  /** Runs `run` every period until the answered function is called. */
  every(periodMs: number, run: () => void): () => void;
}

export const systemClock: Clock = {
  now: wallClockNow,
  every(periodMs, run) {
    const timer = setInterval(run, periodMs);
    return () => clearInterval(timer);
  },
};
