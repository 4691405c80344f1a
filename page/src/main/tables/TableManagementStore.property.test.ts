// Any interleaving of reads, clicks, retries, answers and elapsed time keeps the store's promises.
import fc from 'fast-check';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HandFavorite, ManagedHand } from './records';
import {
  handOf,
  MALFORMED,
  scriptedFetch,
  settle,
  table,
  type ScriptedCall,
  type SentWrite,
} from './scriptedService';
import { TableManagementStore, type TableManagementView, type TableRow } from './TableManagementStore';

// Two lines; hands 'Nice 05:1' and 'Nice 06:1' are the same canonical hand seen from both.
const HANDS: Record<string, { line: string; canonical: string }> = {
  'winamax:Nice 05:1': { line: 'Nice 05', canonical: 'c1' },
  'winamax:Nice 05:2': { line: 'Nice 05', canonical: 'c2' },
  'winamax:Nice 06:1': { line: 'Nice 06', canonical: 'c1' },
};

const favoriteArb = fc.record({
  is_favorite: fc.boolean(),
  generation: fc.integer({ min: 1, max: 2 }),
  revision: fc.integer({ min: 0, max: 8 }),
});
type FavoriteDraw = { is_favorite: boolean; generation: number; revision: number };

const lineArb = (line: string) =>
  fc.oneof(
    { weight: 1, arbitrary: fc.constant(null) },
    {
      weight: 4,
      arbitrary: fc.record({
        id: fc.constantFrom(...Object.keys(HANDS).filter((id) => HANDS[id].line === line)),
        known: fc.oneof(
          { weight: 4, arbitrary: fc.constant(true) },
          { weight: 1, arbitrary: fc.constant(false) },
        ),
        favorite: favoriteArb,
      }),
    },
  );

const answerArb = fc.record({
  pick: fc.nat(),
  outcome: fc.constantFrom('applied', 'replayed', '409', '404', '5xx', '4xx', 'drop', 'badAck', 'malformed'),
  favorite: favoriteArb,
  sameCanonical: fc.boolean(),
  // most reads succeed, so that lines are there to click
  readFails: fc.oneof(
    { weight: 4, arbitrary: fc.constant(false) },
    { weight: 1, arbitrary: fc.constant(true) },
  ),
  lines: fc.tuple(lineArb('Nice 05'), lineArb('Nice 06')),
});

const commandArb = fc.oneof(
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('refresh' as const) }) },
  {
    weight: 3,
    arbitrary: fc.record({
      kind: fc.constant('click' as const),
      line: fc.constantFrom('Nice 05', 'Nice 06'),
      viewsBack: fc.nat(3),
    }),
  },
  {
    weight: 1,
    arbitrary: fc.record({
      kind: fc.constant('retry' as const),
      line: fc.constantFrom('Nice 05', 'Nice 06'),
    }),
  },
  { weight: 5, arbitrary: fc.record({ kind: fc.constant('answer' as const), answer: answerArb }) },
  {
    weight: 1,
    arbitrary: fc.record({ kind: fc.constant('time' as const), ms: fc.integer({ min: 0, max: 9000 }) }),
  },
);

const favoriteOf = (storageHandId: string, canonical: string, draw: FavoriteDraw): HandFavorite => ({
  storage_hand_id: storageHandId,
  canonical_hand_id: canonical,
  ...draw,
  updated_at: draw.revision === 0 ? null : '2026-12-12T21:16:00.000Z',
});

function handFor(drawn: { id: string; known: boolean; favorite: FavoriteDraw } | null): ManagedHand | null {
  if (!drawn) return null;
  return {
    storage_hand_id: drawn.id,
    hand_id: drawn.id.split(':')[2],
    hand_date: null,
    hero_cards: ['Ah', 'Kd'],
    favorite_status: drawn.known ? 'known' : 'unavailable',
    favorite: drawn.known ? favoriteOf(drawn.id, HANDS[drawn.id].canonical, drawn.favorite) : null,
  };
}

type Answer = typeof answerArb extends fc.Arbitrary<infer T> ? T : never;

function answerCall(call: ScriptedCall, answer: Answer) {
  const { outcome, favorite } = answer;
  const reading = call.url.endsWith('/table-management');
  if (!reading || answer.readFails) {
    if (outcome === 'drop') return call.drop();
    if (outcome === '5xx') return call.answer(503);
    if (outcome === 'malformed') return call.answer(200, MALFORMED);
  }
  if (reading) {
    return call.answer(200, {
      tables: answer.lines.map((line, n) => table(n ? 'Nice 06' : 'Nice 05', handFor(line))),
    });
  }
  const storageHandId = handOf(call);
  const canonical = answer.sameCanonical ? HANDS[storageHandId].canonical : 'other';
  if (call.method === 'GET') {
    if (outcome === '404') return call.answer(404);
    return call.answer(200, favoriteOf(storageHandId, canonical, favorite));
  }
  if (outcome === '409' || outcome === '404') return call.answer(Number(outcome));
  if (outcome === '4xx') return call.answer(422);
  const sent = call.body as SentWrite;
  const operation = sent.expected_revision + 1;
  const replayed = outcome === 'replayed';
  call.answer(200, {
    ...favoriteOf(storageHandId, outcome === 'badAck' ? canonical : sent.expected_canonical_hand_id, {
      is_favorite: replayed ? favorite.is_favorite : sent.is_favorite,
      generation: outcome === 'badAck' ? favorite.generation : sent.expected_generation,
      revision: replayed ? operation + (favorite.revision % 3) : operation,
    }),
    request_id: sent.request_id,
    replayed,
    operation_revision: outcome === 'badAck' ? favorite.revision : operation,
  });
}

describe('table-management store under any interleaving', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('never shows an older revision, keeps one write per hand in flight and writes what was on screen', async () => {
    await fc.assert(
      fc.asyncProperty(
        answerArb,
        fc.array(commandArb, { minLength: 10, maxLength: 60 }),
        async (first, commands) => {
          const service = scriptedFetch();
          const views: TableManagementView[] = [];
          const highest = new Map<string, number>();
          const sentBodies = new Map<string, string>();
          let ids = 0;
          // the store calls these from its own promises: faults are kept and asserted after each step
          const faults: string[] = [];

          const openWrites = () => service.open().filter((call) => call.method === 'PUT');
          const fetcher: typeof service.fetcher = (url, init) => {
            const request = service.fetcher(url, init);
            const sent = service.calls.at(-1)!;
            if (sent.method === 'PUT') {
              const canonical = (sent.body as SentWrite).expected_canonical_hand_id;
              const same = openWrites().filter(
                (call) => (call.body as SentWrite).expected_canonical_hand_id === canonical,
              );
              if (same.length > 1) faults.push(`${same.length} writes in flight for ${canonical}`);
            }
            return request;
          };
          const publish = (view: TableManagementView) => {
            for (const row of view.tables) {
              const revision = row.hand?.favorite?.revision;
              if (revision === undefined) continue;
              const line = `${row.table_identifier}#${row.epoch}`;
              if (revision < (highest.get(line) ?? 0))
                faults.push(`${line} went back to revision ${revision}`);
              highest.set(line, revision);
            }
            views.push(view);
          };
          const store = new TableManagementStore(
            'http://127.0.0.1:8100',
            fetcher,
            publish,
            () => `id-${++ids}`,
          );
          const lineOf = (view: TableManagementView | undefined, line: string): TableRow | undefined =>
            view?.tables.find((row) => row.table_identifier === line);

          // every run starts from a good read
          void store.refresh();
          answerCall(service.waiting('GET', '/table-management'), { ...first, readFails: false });
          await settle();

          for (const command of commands) {
            const before = service.calls.length;
            if (command.kind === 'refresh') void store.refresh();
            if (command.kind === 'time') await vi.advanceTimersByTimeAsync(command.ms);
            if (command.kind === 'answer') {
              const open = service.open();
              if (open.length > 0) answerCall(open[command.answer.pick % open.length], command.answer);
            }
            if (command.kind === 'retry') {
              const row = lineOf(views.at(-1), command.line);
              if (row) store.retry(row);
            }
            if (command.kind === 'click') {
              const drawn = lineOf(views.at(-1 - command.viewsBack), command.line);
              const onScreen = lineOf(views.at(-1), command.line);
              if (drawn) store.toggle(drawn);
              const write = service.calls.slice(before).find((call) => call.method === 'PUT');
              if (write) {
                // a click writes only from the line as it is on screen, stating that state
                const seen = onScreen!.hand!.favorite!;
                expect(drawn!.hand!.favorite).toBe(seen);
                expect(handOf(write)).toBe(seen.storage_hand_id);
                expect(write.body).toMatchObject({
                  is_favorite: !seen.is_favorite,
                  expected_revision: seen.revision,
                  expected_generation: seen.generation,
                  expected_canonical_hand_id: seen.canonical_hand_id,
                });
              }
            }
            for (const call of service.calls.slice(before)) {
              if (call.method !== 'PUT') continue;
              // a request id is new for a click and repeats its body unchanged on a retry
              const { request_id } = call.body as SentWrite;
              const body = JSON.stringify(call.body);
              if (command.kind === 'click') expect(sentBodies.has(request_id)).toBe(false);
              else expect(sentBodies.get(request_id)).toBe(body);
              sentBodies.set(request_id, body);
            }
            await settle();
            expect(faults).toEqual([]);
          }
          store.dispose();
          await settle();
        },
      ),
      { numRuns: 300 },
    );
  }, 120_000);
});
