// Reports when a newly received table state has reached the screen.
import type { MatchedTable, WindowMatch } from '../records/windowMatches';

/** ISO 8601 UTC with milliseconds, the web platform's standard form. */
export function utcText(milliseconds: number): string {
  return new Date(milliseconds).toISOString();
}

/** When the page first received a state, by its observation key. */
export interface ReceptionRecord {
  key: string;
  at: string;
}

export function renderObservationBody(
  match: WindowMatch,
  table: MatchedTable,
  receivedAtUtc: string,
  appliedAtUtc: string,
) {
  return {
    room: table.room,
    table_identifier: table.tableIdentifier,
    window_handle: match.window.handle,
    counter_revision: table.counterRevision,
    bundle_revision: table.bundleRevision,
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
