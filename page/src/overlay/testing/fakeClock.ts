import type { Clock } from '../clock';

/** Lets every promise already under way settle (all microtasks run before the next macrotask). */
export const settle = () => new Promise<void>((resolve) => setImmediate(resolve));

interface Repeat {
  due: number;
  periodMs: number;
  run: () => void;
}

/** A clock that moves only when told to, firing its timers in time order. */
export class FakeClock implements Clock {
  private time: number;
  private readonly repeats = new Set<Repeat>();

  constructor(start = Date.UTC(2026, 11, 14, 10, 0, 0)) {
    this.time = start;
  }

  now(): number {
    return this.time;
  }

  every(periodMs: number, run: () => void): () => void {
    const repeat = { due: this.time + periodMs, periodMs, run };
    this.repeats.add(repeat);
    return () => this.repeats.delete(repeat);
  }

  /** Moves time on by `ms`, settling the promises started by each timer before the next one fires. */
  async advance(ms: number): Promise<void> {
    const end = this.time + ms;
    await settle();
    for (;;) {
      const next = [...this.repeats].reduce<Repeat | null>(
        (first, repeat) => (repeat.due <= end && (!first || repeat.due < first.due) ? repeat : first),
        null,
      );
      if (!next) break;
      this.time = next.due;
      next.due += next.periodMs;
      next.run();
      await settle();
    }
    this.time = end;
  }
}
