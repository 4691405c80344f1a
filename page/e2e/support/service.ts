// Control of the tracking-service stand-in: scenarios, faults and reads of what it stored.
import { expect, test as base, type APIRequestContext } from '@playwright/test';

export const SERVICE = 'http://127.0.0.1:8100';

// The stand-in closes a connection left idle for 5 s while the test's client keeps its connections: a control
// request sent on one just as it closes fails with ECONNRESET, unread. It is sent once more, on a new connection.
const sending = new Set(['get', 'post', 'put', 'delete', 'fetch']);
export const test = base.extend({
  request: async ({ request }, use) => {
    const resending = new Proxy(request, {
      get(target, name, receiver) {
        const value: unknown = Reflect.get(target, name, receiver);
        if (typeof value !== 'function' || !sending.has(String(name))) return value;
        return async (url: string, ...rest: unknown[]) => {
          const send = () =>
            (value as (...args: unknown[]) => Promise<unknown>).apply(target, [url, ...rest]);
          try {
            return await send();
          } catch (error) {
            if (!url.includes('/control/') || !String(error).includes('ECONNRESET')) throw error;
            return send();
          }
        };
      },
    });
    await use(resending);
  },
});

export interface Fault {
  method?: string;
  path: string;
  status?: number;
  delay_ms?: number;
  body?: unknown;
  malformed?: boolean;
  drop?: boolean;
  truncate?: boolean;
  after?: boolean;
  times?: number;
}

export async function resetService(request: APIRequestContext, sources: Record<string, string[]> = {}) {
  expect((await request.post(`${SERVICE}/control/reset`)).ok()).toBe(true);
  const rooms = Object.fromEntries(
    Object.entries(sources).map(([room, candidates]) => [room, { candidates }]),
  );
  const loaded = await request.put(`${SERVICE}/control/scenario`, { data: { tables: [], sources: rooms } });
  expect(loaded.ok(), await loaded.text()).toBe(true);
}

export async function injectFault(request: APIRequestContext, fault: Fault) {
  const answer = await request.post(`${SERVICE}/control/faults`, { data: fault });
  expect(answer.ok(), await answer.text()).toBe(true);
}

export async function clearFaults(request: APIRequestContext) {
  expect((await request.delete(`${SERVICE}/control/faults`)).ok()).toBe(true);
}

export async function storedPath(request: APIRequestContext, room: string): Promise<unknown> {
  const answer = await request.get(`${SERVICE}/sources`);
  const body = (await answer.json()) as { rooms: Record<string, { path: unknown }> };
  return body.rooms[room].path;
}

export async function loadScenario(request: APIRequestContext, scenario: unknown) {
  const loaded = await request.put(`${SERVICE}/control/scenario`, { data: scenario });
  expect(loaded.ok(), await loaded.text()).toBe(true);
}

export interface FavoriteAttempt {
  storage_hand_id: string;
  request_id: string | null;
  outcome: string;
}

/** Every favourite write the service received, in order. */
export async function favoriteHistory(request: APIRequestContext): Promise<FavoriteAttempt[]> {
  const answer = await request.get(`${SERVICE}/control/history/favorites`);
  return ((await answer.json()) as { history: FavoriteAttempt[] }).history;
}

/** A favourite change made elsewhere: raises the revision. */
export async function changeFavoriteElsewhere(
  request: APIRequestContext,
  canonicalHandId: string,
  change: object,
) {
  const answer = await request.put(`${SERVICE}/control/favorites/${encodeURIComponent(canonicalHandId)}`, {
    data: change,
  });
  expect(answer.ok(), await answer.text()).toBe(true);
}
