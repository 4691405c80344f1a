// Control of the tracking-service stand-in: scenarios, faults and reads of what it stored.
import { expect, type APIRequestContext } from '@playwright/test';

export const SERVICE = 'http://127.0.0.1:8100';

export interface Fault {
  method?: string;
  path: string;
  status?: number;
  delay_ms?: number;
  body?: unknown;
  malformed?: boolean;
  drop?: boolean;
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
