import { describe, expect, it } from 'vitest';
import { consultationContext, markerKey, observationKey, windowIdentity } from './keys';
import {
  EMPTY_NOTE,
  bundleRevisionOf,
  readMatchedTable,
  readWindowMatches,
  type MatchedTable,
} from './windowMatches';

const window = {
  handle: 131234,
  title: 'Table 12',
  executable: 'Winamax.exe',
  left: 10,
  top: 20,
  width: 800,
  height: 600,
};
const table = { room: 'winamax', table_identifier: 'Table 12' };
const match = (overrides: { window?: object; table?: object } = {}) => ({
  window: { ...window, ...overrides.window },
  table: { ...table, ...overrides.table },
});

describe('window matches', () => {
  it.each([
    ['a safe integer', 7, 7],
    ['no revision', undefined, 0],
    ['a fraction', 12.5, 0],
    ['a text', '12', 0],
    ['beyond the safe integers', 2 ** 53, 0],
  ])('reads the revision from %s', (_case, revision, expected) => {
    expect(readWindowMatches({ revision, matches: [] })?.revision).toBe(expected);
  });

  it.each([
    ['a body that is not an object', [match()]],
    ['matches that are not an array', { revision: 1, matches: {} }],
    ['an entry without window', { matches: [match(), { table }] }],
    ['an entry without table', { matches: [{ window }] }],
    ['a window given as an array', { matches: [{ window: [], table }] }],
    ['a window without title', { matches: [match({ window: { title: undefined } })] }],
    ['a window without size', { matches: [match({ window: { height: null } })] }],
    ['a table without identifier', { matches: [match({ table: { table_identifier: undefined } })] }],
  ])('fails the poll for %s', (_case, body) => {
    expect(readWindowMatches(body)).toBeNull();
  });

  it.each([
    ['sent as text', '131234'],
    ['a fraction', 131234.5],
    ['beyond the safe integers', 2 ** 53],
    ['missing', undefined],
  ])('leaves out only the entry whose handle is %s', (_case, handle) => {
    const other = match({ window: { handle: 7 } });
    const answer = readWindowMatches({ revision: 2, matches: [match({ window: { handle } }), other] });
    expect(answer?.matches.map(({ window: { handle: read } }) => read)).toEqual([7]);
  });

  it('still fails the poll for an entry without window or table whatever its handle', () => {
    expect(readWindowMatches({ matches: [{ window: { handle: 'x' } }] })).toBeNull();
  });

  it('reads window and table identity and keeps the table for the overlay reader', () => {
    const answer = readWindowMatches({
      revision: 3,
      matches: [match({ table: { room: 'partypoker' } }), match({ table: { room: 7 } })],
    });
    expect(answer?.matches).toEqual([
      { window, room: 'partypoker', tableIdentifier: 'Table 12', table: { ...table, room: 'partypoker' } },
      { window, room: null, tableIdentifier: 'Table 12', table: { ...table, room: 7 } },
    ]);
  });
});

const player = { player_id: 'p-1', name: 'Bob', seat: 3, hands: 1 };
const seated = (players: unknown[], extra: object = {}) =>
  readMatchedTable({
    ...table,
    format_scope: 'cash_game',
    hero_seat: 1,
    seat_capacity: 6,
    players,
    ...extra,
  });

describe('table of an overlay', () => {
  it('reads players with their defaults', () => {
    const read = seated([player, { ...player, player_id: 42, profile: null, seat: '7' }]);
    expect(read?.players).toEqual([
      { playerId: 'p-1', name: 'Bob', seat: 3, hands: 1, profile: null, manualNote: EMPTY_NOTE },
      { playerId: 42, name: 'Bob', seat: null, hands: 1, profile: null, manualNote: EMPTY_NOTE },
    ]);
  });

  it.each([
    ['players missing', undefined],
    ['a player without name', [{ ...player, name: undefined }]],
    ['a player id that is neither text nor number', [{ ...player, player_id: null }]],
    ['a player without hands', [{ ...player, hands: '3' }]],
    ['a note without revision', [{ ...player, manual_note: { text: 'x', updated_at: null } }]],
    [
      'a note with a negative revision',
      [{ ...player, manual_note: { text: 'x', revision: -1, updated_at: null } }],
    ],
    [
      'a key action without label',
      [{ ...player, profile: { top_key_actions: [{ action_id: 1, occurrences: 2 }] } }],
    ],
  ])('fails the poll for %s', (_case, players) => {
    expect(seated(players as unknown[])).toBeNull();
  });

  it('reads a profile with lenient optional members', () => {
    const profile = {
      preflop_category: 'reg',
      profile_confidence: 'high',
      key_action_subtags: ['gambler', 4, 'thinvalue'],
      top_key_actions: null,
      consultation: {
        hands_played: 80,
        is_reliable: 'yes',
        metrics: { vpip: { raw: 0.5, is_defined: true, numerator: 1, denominator: 2 }, pfr: 'bad' },
      },
    };
    const read = seated([{ ...player, profile, manual_note: { text: 'x', revision: 2, updated_at: null } }]);
    const [reader] = read?.players ?? [];
    expect(reader.manualNote).toEqual({ text: 'x', revision: 2, updatedAt: null });
    expect(reader.profile).toMatchObject({
      preflopCategory: 'reg',
      postflopCategory: null,
      profileConfidence: null,
      keyActionSubtags: ['gambler', 'thinvalue'],
      topKeyActions: [],
      stats: {},
    });
    const consultation = reader.profile?.consultation;
    expect(consultation?.isReliable).toBe(false);
    expect([...(consultation?.metrics.keys() ?? [])]).toEqual(['vpip']);
    expect(consultation?.metrics.get('vpip')).toEqual({
      raw: 0.5,
      isDefined: true,
      numerator: 1,
      denominator: 2,
    });
  });

  it('keeps the revisions as received and compares only safe bundle revisions', () => {
    const read = seated([], { counter_revision: '17', bundle_revision: 4.5 }) as MatchedTable;
    expect(read.counterRevision).toBe('17');
    expect(bundleRevisionOf(read)).toBeNull();
    expect(bundleRevisionOf({ ...read, bundleRevision: 9 })).toBe(9);
  });
});

describe('derived keys', () => {
  it('are compact JSON arrays with non-ASCII written as itself', () => {
    const marker = markerKey('winamax', 'Table 12', 'Bob');
    expect(marker).toBe('["winamax","Table 12","Bob"]');
    expect(consultationContext(marker, 'cash_game', 42)).toBe(
      '["[\\"winamax\\",\\"Table 12\\",\\"Bob\\"]","cash_game",42]',
    );
    expect(windowIdentity('pokerstars', 'Zoë "V"', 'PokerStars.exe')).toBe(
      '["pokerstars","Zoë \\"V\\"","PokerStars.exe"]',
    );
    expect(observationKey('winamax', 'T', '17', 3)).toBe('["winamax","T","17",3]');
  });
});
