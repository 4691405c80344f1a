import { describe, expect, it } from 'vitest';
import { readOverlayAnswer } from './overlayPoll';
import { afterSecondFrame, renderObservationBody, utcText } from './renderObservation';
import { manualFrames } from './testing/manualFrames';

describe('render observations', () => {
  it('writes UTC times with milliseconds', () => {
    expect(utcText(Date.UTC(2026, 11, 13, 9, 5, 7, 42) + 0.6)).toBe('2026-12-13T09:05:07.042Z');
  });

  it.each([
    [
      'revisions of any type',
      { room: 'winamax', counter_revision: '17', bundle_revision: 2 ** 60 },
      `{"room":"winamax","table_identifier":"Nice","window_handle":42,"counter_revision":"17","bundle_revision":${2 ** 60},`,
    ],
    [
      'a room that is not text',
      { room: 7, counter_revision: { hands: [1] }, bundle_revision: 2.5 },
      '{"room":7,"table_identifier":"Nice","window_handle":42,"counter_revision":{"hands":[1]},"bundle_revision":2.5,',
    ],
    [
      'absent revisions as null',
      { room: null },
      '{"room":null,"table_identifier":"Nice","window_handle":42,"counter_revision":null,"bundle_revision":null,',
    ],
  ])('builds the body in field order with %s as received', (_case, table, start) => {
    const outcome = readOverlayAnswer(
      {
        revision: 1,
        matches: [
          {
            window: { handle: 42, title: 'T', executable: 'X', left: 0, top: 0, width: 1, height: 1 },
            table: { ...table, table_identifier: 'Nice', players: [] },
          },
        ],
      },
      42,
      0,
      null,
    );
    if (!outcome.accepted || !outcome.shown) throw new Error('not shown');
    expect(JSON.stringify(renderObservationBody(outcome.shown.match, 'r', 'a'))).toBe(
      `${start}"received_at_utc":"r","applied_at_utc":"a","signal":"double_animation_frame"}`,
    );
  });

  it.each([
    ['runs in the second frame', 2, false, 1],
    ['waits for the second frame', 1, false, 0],
    ['sends nothing once cancelled before the first frame', 0, true, 0],
    ['sends nothing once cancelled between the frames', 1, true, 0],
  ])('%s', (_case, framesBeforeCancel, cancelled, calls) => {
    const frames = manualFrames();
    let painted = 0;
    const cancel = afterSecondFrame(frames, () => (painted += 1));
    for (let index = 0; index < framesBeforeCancel; index += 1) frames.frame();
    if (cancelled) {
      cancel();
      expect(frames.pending).toBe(0);
      frames.frame();
      frames.frame();
    }
    expect(painted).toBe(calls);
  });
});
