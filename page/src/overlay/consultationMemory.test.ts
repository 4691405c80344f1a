import { describe, expect, it } from 'vitest';
import { ConsultationMemory } from './consultationMemory';

const context = '["[\\"winamax\\",\\"T\\",\\"Bob\\"]","cash_game","p1"]';
const other = '["[\\"winamax\\",\\"T\\",\\"Ann\\"]","cash_game","p2"]';

/** A memory that showed "actions" for Bob, opened at 1000 and left at `leftAt`. */
function rememberingActions(leftAt: number | null) {
  const memory = new ConsultationMemory();
  memory.open(context, 'p1', 1000);
  memory.setPage('actions');
  if (leftAt !== null) memory.leave(leftAt);
  return memory;
}

describe('consultation memory', () => {
  it.each([
    ['the same context reopened while still consulted', context, 'p1', null, 1500, 'actions'],
    ['the same context within 3000 ms of leaving', context, 'p1', 2000, 4999.9, 'actions'],
    ['the same context exactly 3000 ms after leaving', context, 'p1', 2000, 5000, 'stats'],
    ['a leaving time later than the reopening', context, 'p1', 2000, 1999, 'stats'],
    ['another context', other, 'p1', 2000, 2100, 'stats'],
    ['the same context with another player id', context, 'p9', 2000, 2100, 'stats'],
    ['a player id of another type', context, 1, 2000, 2100, 'stats'],
  ])('opens on the remembered page only for %s', (_case, key, identity, leftAt, now, page) => {
    const memory = rememberingActions(leftAt);
    expect(memory.open(key, identity, now)).toBe(page);
    expect([memory.key, memory.identity, memory.leftAt]).toEqual([key, identity, null]);
  });

  it('keeps the first leaving time and ignores leaving when nothing was consulted', () => {
    const memory = rememberingActions(2000);
    memory.leave(2500);
    expect(memory.leftAt).toBe(2000);
    const empty = new ConsultationMemory();
    empty.leave(10);
    expect(empty.leftAt).toBeNull();
  });

  it('keeps the latest selection time when opening with an older clock', () => {
    const memory = new ConsultationMemory();
    memory.receive({ context: other, at: 9000 });
    memory.open(context, 'p1', 8000);
    expect(memory.lastSelectionAt).toBe(9000);
  });

  it.each([
    ['a context no longer at the table', [other], true],
    ['a context still at the table', [context, other], false],
  ])('forgets %s', (_case, contexts, forgot) => {
    const memory = rememberingActions(null);
    expect(memory.retainContexts(new Set(contexts))).toBe(forgot);
    expect(memory.page).toBe(forgot ? 'stats' : 'actions');
    expect(new ConsultationMemory().retainContexts(new Set())).toBe(false);
  });

  it.each([
    ['a newer selection of another context', { context: other, at: 1500 }, true, 1500],
    ['a newer selection of its own context', { context, at: 1500 }, false, 1500],
    ['a selection as old as its own', { context: other, at: 1000 }, false, 1000],
    ['an older selection', { context: other, at: 999 }, false, 1000],
    ['a context that is not text', { context: 7, at: 1500 }, false, 1000],
    ['a time that is not finite', { context: other, at: Infinity }, false, 1000],
    ['a time given as text', { context: other, at: '1500' }, false, 1000],
    ['no payload', null, false, 1000],
  ])('receives %s', (_case, payload, forgot, lastSelectionAt) => {
    const memory = rememberingActions(null);
    expect(memory.receive(payload)).toBe(forgot);
    expect(memory.lastSelectionAt).toBe(lastSelectionAt);
    expect(memory.key).toBe(forgot ? null : context);
  });
});
