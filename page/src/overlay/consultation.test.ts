import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MarkerConsultation } from './consultation';

const bob = '["winamax","T","Bob"]';
const ann = '["winamax","T","Ann"]';
const context = (marker: string) => JSON.stringify([marker, 'cash_game', marker.length]);

describe('marker consultation', () => {
  let cursorOnOverlay: boolean | 'refused';
  let endings: number;
  let emitted: unknown[];
  const start = (inShell = true) =>
    new MarkerConsultation({
      now: () => Date.now(),
      redraw: () => undefined,
      endNoteEditing: () => (endings += 1),
      shell: inShell
        ? {
            emitSelection: (selection) => {
              emitted.push(selection);
              return Promise.resolve();
            },
            cursorOnOverlay: () =>
              cursorOnOverlay === 'refused'
                ? Promise.reject(new Error('Fenêtre HUD attendue'))
                : Promise.resolve(cursorOnOverlay),
          }
        : null,
    });

  beforeEach(() => {
    vi.useFakeTimers({ now: 100_000 });
    cursorOnOverlay = true;
    endings = 0;
    emitted = [];
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('closes 80 ms after the pointer left, unless it came back, and counts the 3000 ms from the leaving', async () => {
    const consultation = start();
    consultation.consult(bob, context(bob), 3, false);
    consultation.changePage('actions');
    consultation.scheduleClose(bob);
    await vi.advanceTimersByTimeAsync(79);
    consultation.consult(bob, context(bob), 3, false);
    await vi.advanceTimersByTimeAsync(100);
    expect(consultation.consulted).toBe(bob);

    consultation.scheduleClose(bob);
    const leftAt = Date.now();
    await vi.advanceTimersByTimeAsync(80);
    expect(consultation.consulted).toBeNull();
    expect(consultation.memory.leftAt).toBe(leftAt);
    await vi.advanceTimersByTimeAsync(3000 - 80 - 1);
    consultation.consult(bob, context(bob), 3, false);
    expect(consultation.page).toBe('actions');
  });

  it('emits one selection per consultation and nothing for a drag or outside the shell', () => {
    const consultation = start();
    consultation.consult(bob, context(bob), 3, false);
    consultation.consult(bob, context(bob), 3, false);
    consultation.consult(ann, context(ann), 3, true);
    expect(emitted).toEqual([{ context: context(bob), at: 100_000 }]);
    const outside = start(false);
    outside.consult(ann, context(ann), 3, false);
    expect(outside.consulted).toBe(ann);
    expect(emitted).toHaveLength(1);
  });

  it.each([
    ['the cursor left the overlay', false, null],
    ['the cursor is still on the overlay', true, bob],
    ['the shell refused the question', 'refused' as const, bob],
  ])('watches the cursor every 100 ms: %s', async (_case, answer, consulted) => {
    const consultation = start();
    consultation.consult(bob, context(bob), 3, false);
    cursorOnOverlay = answer;
    await vi.advanceTimersByTimeAsync(100);
    expect(consultation.consulted).toBe(consulted);
    consultation.stop();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a newer selection elsewhere closes the panel, forgets it and ends note editing', () => {
    const consultation = start();
    consultation.consult(bob, context(bob), 3, false);
    consultation.changePage('actions');
    const before = endings;
    consultation.receiveSelection({ context: context(ann), at: 100_001 });
    expect([consultation.consulted, consultation.page, consultation.memory.key]).toEqual([
      null,
      'stats',
      null,
    ]);
    expect(endings).toBe(before + 1);
  });
});
