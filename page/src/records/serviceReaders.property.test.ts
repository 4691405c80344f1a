// Every reader of the service's answers, over arbitrary JSON: it never throws (a bad answer reads as null or as
// its defaults), a valid record is read back equal, and what a reader accepts it accepts again unchanged.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { readRoomSource, readSourcesState, type RoomSource } from '../main/sources';
import {
  readFavoriteAck,
  readHandFavorite,
  readTableManagement,
  type HandFavorite,
} from '../main/tables/records';
import { STATISTICS } from '../statistics/catalogue';
import { normalizeFavoriteStatistics } from '../statistics/favorites';
import { isJsonObject, type JsonObject } from './json';
import {
  readManualNote,
  readMatchedTable,
  readWindowMatches,
  type ManualNote,
  type MatchedTable,
  type PlayerProfile,
  type StatisticMetric,
} from './windowMatches';

const HAND = 'winamax:Nice 05:1';

// The overlay reads a table only once readWindowMatches has found it to be an object.
const readOverlayTable = (body: unknown) => (isJsonObject(body) ? readMatchedTable(body) : null);

const readers: [string, (body: unknown) => unknown][] = [
  ['window matches', readWindowMatches],
  ['the table of an overlay', readOverlayTable],
  ['a note', readManualNote],
  ['sources', readSourcesState],
  ['the source of a room', readRoomSource],
  ['table management', readTableManagement],
  ['a hand favourite', (body) => readHandFavorite(body, HAND)],
  ['a favourite acknowledgement', (body) => readFavoriteAck(body, HAND)],
  ['favourite statistics', normalizeFavoriteStatistics],
];

// Any code point, lone surrogates included: the service sends what its database holds.
const text = fc.string({ unit: 'binary', maxLength: 12 });
const finite = fc.double({ noNaN: true, noDefaultInfinity: true });
const identifier = fc.oneof(text, finite);
const count = fc.maxSafeNat();
const dateText = fc
  .date({ min: new Date('1970-01-01T00:00:00Z'), max: new Date('9999-12-31T23:59:59Z'), noInvalidDate: true })
  .map((date) => date.toISOString());
const extras = fc.dictionary(fc.constantFrom('extra', 'x_futur', 'zz'), fc.jsonValue({ maxDepth: 2 }));

// Paths to every value inside a JSON value, the value itself first.
function pathsOf(value: unknown, path: (string | number)[] = []): (string | number)[][] {
  const paths = [path];
  if (Array.isArray(value)) value.forEach((element, i) => paths.push(...pathsOf(element, [...path, i])));
  else if (isJsonObject(value))
    for (const [key, element] of Object.entries(value)) paths.push(...pathsOf(element, [...path, key]));
  return paths;
}

// A copy of value with the value at path replaced, or removed when replacement is undefined.
function replaced(value: unknown, path: (string | number)[], replacement: unknown): unknown {
  if (path.length === 0) return replacement;
  const [step, ...rest] = path;
  if (Array.isArray(value)) {
    const copy: unknown[] = [...(value as unknown[])];
    const inner = replaced(copy[Number(step)], rest, replacement);
    if (inner === undefined) copy.splice(Number(step), 1);
    else copy[Number(step)] = inner;
    return copy;
  }
  const copy: JsonObject = { ...(value as JsonObject) };
  const inner = replaced(copy[step], rest, replacement);
  if (inner === undefined) delete copy[step];
  else copy[step] = inner;
  return copy;
}

// A valid record with one value anywhere inside it replaced by any JSON value, or removed.
const damaged = (valid: fc.Arbitrary<unknown>) =>
  fc
    .tuple(valid, fc.nat(), fc.option(fc.jsonValue({ maxDepth: 2 }), { nil: undefined }))
    .map(([record, pick, replacement]) => {
      const paths = pathsOf(record);
      return replaced(record, paths[pick % paths.length], replacement);
    });

const note = fc.record({ text, revision: count, updated_at: fc.option(dateText, { nil: null }) });
const readNote = (source: { text: string; revision: number; updated_at: string | null }): ManualNote => ({
  text: source.text,
  revision: source.revision,
  updatedAt: source.updated_at,
});

const matchedWindow = fc.record({
  handle: fc.maxSafeInteger(),
  title: text,
  executable: text,
  left: finite,
  top: finite,
  width: finite,
  height: finite,
});
const windowMatches = fc.record({
  revision: fc.maxSafeInteger(),
  matches: fc.array(
    fc.record({
      window: matchedWindow,
      table: fc.record({ room: fc.option(text, { nil: null }), table_identifier: text }),
    }),
    { maxLength: 3 },
  ),
});

const metric = fc.record({
  raw: fc.jsonValue({ maxDepth: 1 }),
  is_defined: fc.jsonValue({ maxDepth: 0 }),
  numerator: fc.jsonValue({ maxDepth: 0 }),
  denominator: fc.jsonValue({ maxDepth: 0 }),
});
const profile = fc.record({
  preflop_category: fc.option(text, { nil: null }),
  postflop_category: fc.option(text, { nil: null }),
  profile_confidence: fc.option(finite, { nil: null }),
  stats: fc.dictionary(text, fc.jsonValue({ maxDepth: 0 }), { maxKeys: 3 }),
  key_action_subtags: fc.array(text, { maxLength: 3 }),
  consultation: fc.option(
    fc.record({
      hands_played: fc.option(finite, { nil: null }),
      is_reliable: fc.boolean(),
      metrics: fc.dictionary(text, metric, { maxKeys: 3 }),
    }),
    { nil: null },
  ),
  top_key_actions: fc.array(
    fc.record({ action_id: identifier, label: text, occurrences: fc.maxSafeInteger() }),
    {
      maxLength: 3,
    },
  ),
});
const player = fc.record({
  player_id: identifier,
  name: text,
  seat: fc.option(finite, { nil: null }),
  hands: finite,
  manual_note: note,
  profile: fc.option(profile, { nil: null }),
});
const matchedTable = fc.record({
  room: fc.option(text, { nil: null }),
  table_identifier: text,
  format_scope: fc.option(text, { nil: null }),
  hero_seat: fc.option(finite, { nil: null }),
  seat_capacity: fc.option(finite, { nil: null }),
  counter_revision: fc.jsonValue({ maxDepth: 1 }),
  bundle_revision: fc.jsonValue({ maxDepth: 0 }),
  players: fc.array(player, { maxLength: 3 }),
});

type ProfileRecord = typeof profile extends fc.Arbitrary<infer T> ? T : never;
type TableRecord = typeof matchedTable extends fc.Arbitrary<infer T> ? T : never;

function readProfile(source: ProfileRecord): PlayerProfile {
  const consultation = source.consultation;
  return {
    source,
    preflopCategory: source.preflop_category,
    postflopCategory: source.postflop_category,
    profileConfidence: source.profile_confidence,
    stats: source.stats,
    keyActionSubtags: source.key_action_subtags,
    consultation: consultation && {
      handsPlayed: consultation.hands_played,
      isReliable: consultation.is_reliable,
      metrics: new Map<string, StatisticMetric>(
        Object.entries(consultation.metrics).map(([id, m]) => [
          id,
          { raw: m.raw, isDefined: m.is_defined, numerator: m.numerator, denominator: m.denominator },
        ]),
      ),
    },
    topKeyActions: source.top_key_actions.map(({ action_id, label, occurrences }) => ({
      actionId: action_id,
      label,
      occurrences,
    })),
  };
}

function readTable(source: TableRecord): MatchedTable {
  return {
    room: source.room,
    tableIdentifier: source.table_identifier,
    formatScope: source.format_scope,
    heroSeat: source.hero_seat,
    seatCapacity: source.seat_capacity,
    counterRevision: source.counter_revision,
    bundleRevision: source.bundle_revision,
    players: source.players.map((p) => ({
      playerId: p.player_id,
      name: p.name,
      seat: p.seat,
      hands: p.hands,
      profile: p.profile && readProfile(p.profile),
      manualNote: readNote(p.manual_note),
    })),
  };
}

const roomSource = fc.record({
  path: fc.option(text, { nil: null }),
  status: text,
  detail: fc.option(text, { nil: null }),
  candidates: fc.array(text, { maxLength: 3 }),
});
const sources = fc.record({ rooms: fc.record({ winamax: roomSource, pokerstars: roomSource }) });

// A favourite never changed may lack its date; any other carries one.
const favorite = (storageHandId: string) =>
  fc
    .record({
      canonical_hand_id: text.filter((id) => id !== ''),
      is_favorite: fc.boolean(),
      generation: count,
      revision: count,
      updated_at: dateText,
      dated: fc.boolean(),
    })
    .map(({ dated, updated_at, revision, ...rest }): HandFavorite => ({
      storage_hand_id: storageHandId,
      ...rest,
      revision,
      updated_at: dated || revision > 0 ? updated_at : null,
    }));
const acknowledgement = fc
  .tuple(favorite(HAND), fc.record({ request_id: text, replayed: fc.boolean(), operation_revision: count }))
  .map(([state, ack]) => ({ ...state, ...ack }));

const CARDS = ['2', '3', '4', '5', '6', '7', '8', '9', 'T', 'J', 'Q', 'K', 'A'].flatMap((rank) =>
  ['c', 'd', 'h', 's'].map((suit) => rank + suit),
);
const heroCards = fc.uniqueArray(fc.constantFrom(...CARDS), { minLength: 2, maxLength: 2 });
const hand = fc
  .string({ minLength: 1, maxLength: 8 })
  .chain((storageHandId) =>
    fc.tuple(
      fc.record({
        storage_hand_id: fc.constant(storageHandId),
        hand_id: text,
        hand_date: fc.option(dateText, { nil: null }),
        hero_cards: fc.option(heroCards, { nil: null }),
      }),
      fc.oneof(
        fc.constant({ favorite_status: 'unavailable', favorite: null }),
        favorite(storageHandId).map((known) => ({ favorite_status: 'known', favorite: known })),
      ),
      extras,
    ),
  )
  .map(([base, state, extra]) => ({ ...extra, ...base, ...state }));
const tableManagement = fc.record({
  tables: fc.uniqueArray(
    fc.record({
      room: fc.constantFrom('winamax', 'pokerstars'),
      table_identifier: text.filter((id) => id !== ''),
      table_name: text,
      hand: fc.option(hand, { nil: null }),
    }),
    { maxLength: 4, selector: (table) => `${table.room}:${table.table_identifier}` },
  ),
  history_import_in_progress: fc.boolean(),
});

const favoriteStatistics = fc
  .subarray(
    STATISTICS.map(({ id }) => id),
    { minLength: 1 },
  )
  .map((ids) => [...ids]);

// Each valid record with what its reader must give back.
const valid: [string, fc.Arbitrary<unknown>, (body: unknown) => unknown, (body: never) => unknown][] = [
  [
    'window matches',
    windowMatches,
    readWindowMatches,
    (body: typeof windowMatches extends fc.Arbitrary<infer T> ? T : never) => ({
      revision: body.revision,
      matches: body.matches.map(({ window, table }) => ({
        window,
        room: table.room,
        tableIdentifier: table.table_identifier,
        table,
      })),
    }),
  ],
  ['the table of an overlay', matchedTable, readOverlayTable, readTable],
  ['a note', note, readManualNote, readNote],
  ['sources', sources, readSourcesState, (body: { rooms: Record<string, RoomSource> }) => body.rooms],
  ['the source of a room', roomSource, readRoomSource, (body: RoomSource) => body],
  [
    'table management',
    tableManagement,
    readTableManagement,
    (body: { tables: unknown[]; history_import_in_progress: boolean }) => ({
      tables: body.tables,
      historyImportInProgress: body.history_import_in_progress,
    }),
  ],
  ['a hand favourite', favorite(HAND), (body) => readHandFavorite(body, HAND), (body: HandFavorite) => body],
  [
    'a favourite acknowledgement',
    acknowledgement,
    (body) => readFavoriteAck(body, HAND),
    ({ request_id, replayed, operation_revision, ...state }: HandFavorite & JsonObject) => ({
      favorite: state,
      request_id,
      replayed,
      operation_revision,
    }),
  ],
  ['favourite statistics', favoriteStatistics, normalizeFavoriteStatistics, (body: string[]) => body],
];

describe('readers of the service answers', () => {
  it.each(readers)('%s: any JSON value reads without an exception', (_name, read) => {
    fc.assert(fc.property(fc.jsonValue(), (body) => void read(body)));
  });

  it.each(valid)('%s: a valid record is read back equal', (_name, record, read, expected) => {
    fc.assert(
      fc.property(record, (body) => {
        // as the page receives it: through the JSON text
        const received: unknown = JSON.parse(JSON.stringify(body));
        expect(read(received)).toEqual(expected(received as never));
      }),
    );
  });

  it.each(valid)('%s: a record damaged anywhere reads without an exception', (_name, record, read) => {
    fc.assert(fc.property(damaged(record), (body) => void read(body)));
  });

  it('table management: what the reader accepts, it accepts again unchanged', () => {
    fc.assert(
      fc.property(damaged(tableManagement), (body) => {
        // as the page receives it: through the JSON text, which has no -0 for the copy to lose
        const received: unknown = body === undefined ? undefined : JSON.parse(JSON.stringify(body));
        const read = readTableManagement(received);
        if (!read) return;
        const again = { tables: read.tables, history_import_in_progress: read.historyImportInProgress };
        expect(readTableManagement(JSON.parse(JSON.stringify(again)))).toEqual(read);
      }),
    );
  });
});
