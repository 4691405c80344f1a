// The only door to the local tracking service.

export const SERVICE_BASE = 'http://127.0.0.1:8100';

/** The service answered with a status that is not a success. */
export class ServiceStatusError extends Error {
  constructor(readonly status: number) {
    super(`HTTP ${status}`);
    this.name = 'ServiceStatusError';
  }
}

/** A path parameter written as a URI component, so that it can never change the path. */
export function pathParameter(value: string | number): string {
  return encodeURIComponent(String(value));
}

async function requestJson(path: string, init: RequestInit): Promise<unknown> {
  const response = await fetch(`${SERVICE_BASE}${path}`, init);
  if (!response.ok) throw new ServiceStatusError(response.status);
  return (await response.json()) as unknown;
}

/** GET answering the body's text; rejects on a network failure or a status that is not a success. */
export async function getText(path: string): Promise<string> {
  const response = await fetch(`${SERVICE_BASE}${path}`);
  if (!response.ok) throw new ServiceStatusError(response.status);
  return response.text();
}

/** GET; rejects on a network failure, a status that is not a success or a body that is not JSON. */
export function getJson(path: string, signal?: AbortSignal): Promise<unknown> {
  return requestJson(path, { signal });
}

/** PUT with a JSON body; rejects like getJson. */
export function putJson(path: string, body: unknown, signal?: AbortSignal): Promise<unknown> {
  return requestJson(path, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
    signal,
  });
}

/** PUT with a JSON body whose answer does not matter: neither its status nor its body is read. */
export async function putJsonUnread(path: string, body: unknown): Promise<void> {
  await fetch(`${SERVICE_BASE}${path}`, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
}
