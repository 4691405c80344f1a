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
