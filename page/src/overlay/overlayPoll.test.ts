import { describe, expect, it } from 'vitest';
import {
  mustAbandon,
  overlayHandle,
  playerMarkerKey,
  readOverlayAnswer,
  sameShownTable,
  type ShownTable,
} from './overlayPoll';

const player = (name: string, seat = 1) => ({ player_id: name.toLowerCase(), name, seat, hands: 10 });
const table = (overrides: object = {}) => ({
  room: 'winamax',
  table_identifier: 'Nice',
  format_scope: 'cash_game',
  hero_seat: 1,
  seat_capacity: 6,
  counter_revision: 4,
  bundle_revision: 8,
  players: [player('Bob'), player('Ann', 2)],
  ...overrides,
});
const entry = (handle: number, tableOverrides: object = {}) => ({
  window: { handle, title: 'T', executable: 'Winamax.exe', left: 0, top: 0, width: 800, height: 600 },
  table: table(tableOverrides),
});

function shown(tableOverrides: object = {}): ShownTable {
  const outcome = readOverlayAnswer({ revision: 1, matches: [entry(42, tableOverrides)] }, 42, 0, null);
  if (!outcome.accepted || !outcome.shown) throw new Error('fixture not shown');
  return outcome.shown;
}

describe('overlay poll', () => {
  it.each([
    ['decimal digits', '?overlay=131234', 131234],
    ['a handle past 32 bits', '?overlay=4294967297', 4294967297],
    ['text', '?overlay=abc', Number.NaN],
    ['a hexadecimal number', '?overlay=0x10', Number.NaN],
    ['nothing', '?overlay=', Number.NaN],
  ])('reads the handle from %s', (_case, search, handle) => {
    expect(overlayHandle(search)).toBe(handle);
  });

  it.each([
    [
      'its own entry',
      { revision: 3, matches: [entry(7), entry(42, { table_identifier: 'Lyon' })] },
      0,
      null,
      'Lyon',
    ],
    ['an answer without its entry as an empty state', { revision: 3, matches: [entry(7)] }, 0, null, null],
    [
      'its entry with a handle sent as text as an empty state',
      { revision: 3, matches: [{ ...entry(42), window: { ...entry(42).window, handle: '42' } }, entry(7)] },
      0,
      shown(),
      null,
    ],
    [
      'its entry beside one whose handle is beyond the safe integers',
      {
        revision: 3,
        matches: [{ ...entry(42), window: { ...entry(42).window, handle: 2 ** 60 } }, entry(42)],
      },
      0,
      null,
      'Nice',
    ],
    ['an equal revision', { revision: 3, matches: [entry(42)] }, 3, null, 'Nice'],
    [
      'a lower bundle revision for another table',
      { revision: 3, matches: [entry(42, { table_identifier: 'Lyon', bundle_revision: 1 })] },
      0,
      shown(),
      'Lyon',
    ],
    [
      'a bundle revision that is not a safe integer',
      { revision: 3, matches: [entry(42, { bundle_revision: '7' })] },
      0,
      shown(),
      'Nice',
    ],
  ])('accepts %s', (_case, body, lastRevision, current, identifier) => {
    const outcome = readOverlayAnswer(body, 42, lastRevision, current);
    expect(outcome.accepted && (outcome.shown?.table.tableIdentifier ?? null)).toBe(identifier);
  });

  it.each([
    ['a lower revision', { revision: 41, matches: [entry(42)] }, 42, null],
    ['an answer without revision after a positive one', { matches: [entry(42)] }, 1, null],
    [
      'a lower bundle revision of the same table',
      { revision: 3, matches: [entry(42, { bundle_revision: 7 })] },
      0,
      shown(),
    ],
    ['its entry without players', { revision: 3, matches: [entry(42, { players: undefined })] }, 0, null],
    [
      'a player whose name is not text',
      { revision: 3, matches: [entry(42, { players: [{ player_id: 1, name: 5, hands: 1 }] })] },
      0,
      null,
    ],
    ['a body that is not an object', 'window-matches', 0, null],
    [
      'a __proto__ entry',
      JSON.parse('{"revision":3,"matches":[{"__proto__":{"window":{},"table":{}}}]}') as unknown,
      0,
      null,
    ],
  ])('drops %s', (_case, body, lastRevision, current) => {
    expect(readOverlayAnswer(body, 42, lastRevision, current)).toEqual({ accepted: false });
  });

  const bob = playerMarkerKey(shown().table, shown().table.players[0]);
  it.each([
    ['a state where nothing is consulted', shown(), shown({ counter_revision: 5 }), null, null, false, false],
    ['a player still seated', shown(), shown(), bob, bob, false, false],
    ['no match any more', shown(), null, null, null, false, true],
    ['a forgotten context', shown(), shown(), null, null, true, true],
    ['a consulted player who left', shown(), shown({ players: [player('Ann', 2)] }), bob, null, false, true],
    ['a dragged player who left', shown(), shown({ players: [player('Ann', 2)] }), null, bob, false, true],
    ['another table', shown(), shown({ table_identifier: 'Lyon' }), null, null, false, true],
    ['another format', shown(), shown({ format_scope: 'tournament' }), null, null, false, true],
    ['the first state shown', null, shown(), null, null, false, false],
  ])(
    'gives up the panel and the drag for %s only when it must',
    (_case, current, next, consulted, dragged, forgot, abandon) => {
      expect(mustAbandon(current, next, { consulted, dragged }, forgot)).toBe(abandon);
    },
  );

  it.each([
    ['the same state read again', shown(), shown(), true],
    [
      'one more hand for a player',
      shown(),
      shown({ players: [{ ...player('Bob'), hands: 11 }, player('Ann', 2)] }),
      false,
    ],
    ['a new counter revision', shown(), shown({ counter_revision: 5 }), false],
    ['players in another order', shown(), shown({ players: [player('Ann', 2), player('Bob')] }), false],
    ['nothing shown yet', null, shown(), false],
    ['the table gone', shown(), null, false],
    ['still no table', null, null, true],
  ])('tells an unchanged state: %s', (_case, current, next, same) => {
    expect(sameShownTable(current, next)).toBe(same);
  });
});
