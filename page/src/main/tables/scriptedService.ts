// Test support: a fetch whose requests wait until the test answers, drops or lets them time out.
import type { Room } from '../rooms';
import type { HandFavorite, ManagedHand } from './records';
import type { Fetcher } from './TableManagementStore';

export const MALFORMED = Symbol('malformed JSON');

export interface ScriptedCall {
  url: string;
  method: string;
  body: unknown;
  signal: AbortSignal;
  settled: boolean;
  answer(status: number, body?: unknown): void;
  drop(): void;
}

export function scriptedFetch() {
  const calls: ScriptedCall[] = [];
  const fetcher: Fetcher = (url, init) =>
    new Promise((resolve, reject) => {
      const call: ScriptedCall = {
        url,
        method: init.method ?? 'GET',
        body: typeof init.body === 'string' ? (JSON.parse(init.body) as unknown) : undefined,
        signal: init.signal!,
        settled: false,
        answer(status, body) {
          if (call.settled) return;
          call.settled = true;
          resolve({
            status,
            ok: status >= 200 && status <= 299,
            json: () =>
              body === MALFORMED
                ? Promise.reject(new SyntaxError('Unexpected end of JSON'))
                : Promise.resolve(body),
          });
        },
        drop() {
          if (call.settled) return;
          call.settled = true;
          reject(new TypeError('Failed to fetch'));
        },
      };
      init.signal?.addEventListener('abort', () => {
        if (call.settled) return;
        call.settled = true;
        reject(new DOMException('The operation was aborted.', 'AbortError'));
      });
      calls.push(call);
    });
  const open = () => calls.filter((call) => !call.settled);
  /** The one open request with this method whose address ends with path. */
  const waiting = (method: string, path: string) => {
    const found = open().filter((call) => call.method === method && call.url.endsWith(path));
    if (found.length !== 1) throw new Error(`${found.length} open ${method} ${path}`);
    return found[0];
  };
  return { fetcher, calls, open, waiting };
}

/** Lets every answer already given run through the store. */
export async function settle() {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
}

export const favorite = (changes: Partial<HandFavorite> = {}): HandFavorite => ({
  storage_hand_id: 'winamax:Nice 05:1',
  canonical_hand_id: 'winamax-1',
  is_favorite: false,
  generation: 1,
  revision: 3,
  updated_at: '2026-12-12T21:15:00.000Z',
  ...changes,
});

/** A hand whose favourite (when known) takes its storage id. */
export function hand(storageHandId: string, changes: Partial<HandFavorite> | null = {}): ManagedHand {
  return {
    storage_hand_id: storageHandId,
    hand_id: storageHandId.split(':').at(-1)!,
    hand_date: '2026-12-12T21:14:05.000Z',
    hero_cards: ['Ah', 'Kd'],
    favorite_status: changes ? 'known' : 'unavailable',
    favorite: changes && favorite({ storage_hand_id: storageHandId, ...changes }),
  };
}

export const table = (identifier: string, managed: ManagedHand | null) => ({
  room: 'winamax' satisfies Room,
  table_identifier: identifier,
  table_name: identifier,
  hand: managed,
});

export interface SentWrite {
  is_favorite: boolean;
  expected_revision: number;
  expected_generation: number;
  expected_canonical_hand_id: string;
  request_id: string;
}

/** The storage id a favourite request is about, read back from its address. */
export const handOf = (call: ScriptedCall) =>
  decodeURIComponent(/\/hands\/([^/]*)\/favorite$/.exec(call.url)![1]);

/** The acknowledgement the service gives when it applies the write of this call. */
export function ack(call: ScriptedCall, changes: Record<string, unknown> = {}) {
  const sent = call.body as SentWrite;
  return {
    storage_hand_id: handOf(call),
    canonical_hand_id: sent.expected_canonical_hand_id,
    is_favorite: sent.is_favorite,
    generation: sent.expected_generation,
    revision: sent.expected_revision + 1,
    updated_at: '2026-12-12T21:16:00.000Z',
    request_id: sent.request_id,
    replayed: false,
    operation_revision: sent.expected_revision + 1,
    ...changes,
  };
}
