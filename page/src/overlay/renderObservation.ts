// Reports when a newly received table state has reached the screen.
import type { WindowMatch } from '../records/windowMatches';

/** ISO 8601 UTC with milliseconds, the web platform's standard form. */
export function utcText(milliseconds: number): string {
  return new Date(milliseconds).toISOString();
}

/** When the page first received a state, by its observation key. */
export interface ReceptionRecord {
  key: string;
  at: string;
}

/**
 * The observation of one shown state. The service's own values go back exactly as they came, whatever their
 * type; an absent revision is sent as null so that every field is there.
 */
export function renderObservationBody(match: WindowMatch, receivedAtUtc: string, appliedAtUtc: string) {
  const { table } = match;
  return {
    room: table.room,
    table_identifier: table.table_identifier,
    window_handle: match.window.handle,
    counter_revision: table.counter_revision ?? null,
    bundle_revision: table.bundle_revision ?? null,
    received_at_utc: receivedAtUtc,
    applied_at_utc: appliedAtUtc,
    signal: 'double_animation_frame',
  };
}

export interface AnimationFrames {
  request(callback: () => void): number;
  cancel(id: number): void;
}

/**
 * Runs `painted` in the second animation frame from now, when the state drawn before the call has been laid
 * out and painted once. Answers the cancel function, which withdraws whichever frame is pending.
 */
export function afterSecondFrame(frames: AnimationFrames, painted: () => void): () => void {
  let cancelled = false;
  let pending = frames.request(() => {
    if (cancelled) return;
    pending = frames.request(() => {
      if (!cancelled) painted();
    });
  });
  return () => {
    cancelled = true;
    frames.cancel(pending);
  };
}
