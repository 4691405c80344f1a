import { afterEach, describe, expect, it, vi } from 'vitest';
import { getText, putJsonUnread, ServiceStatusError } from './service';

/** An answer whose body never ends: reading it would never settle. */
function endlessAnswer(status: number) {
  const response = new Response(new ReadableStream({ pull: () => new Promise(() => undefined) }), { status });
  return response;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('service requests', () => {
  it.each([
    ['a success', 200],
    ['a refusal', 500],
  ])(
    'an unread PUT sends its JSON body and settles on %s without reading the answer',
    async (_case, status) => {
      const answer = endlessAnswer(status);
      const fetch = vi.fn(() => Promise.resolve(answer));
      vi.stubGlobal('fetch', fetch);
      await expect(putJsonUnread('/render-observations', { room: 7, counter_revision: '4' })).resolves.toBe(
        undefined,
      );
      expect(fetch).toHaveBeenCalledWith('http://127.0.0.1:8100/render-observations', {
        method: 'PUT',
        headers: { 'Content-Type': 'application/json' },
        body: '{"room":7,"counter_revision":"4"}',
      });
      expect(answer.bodyUsed).toBe(false);
    },
  );

  it('an unread PUT still rejects when the service cannot be reached', async () => {
    vi.stubGlobal('fetch', () => Promise.reject(new TypeError('Failed to fetch')));
    await expect(putJsonUnread('/render-observations', {})).rejects.toThrow('Failed to fetch');
  });

  it.each([
    ['the text of a success', new Response('{"revision": 1}'), '{"revision": 1}'],
    ['a text that is not JSON as it is', new Response('pas du JSON'), 'pas du JSON'],
  ])('GET answers %s', async (_case, response, text) => {
    vi.stubGlobal('fetch', () => Promise.resolve(response));
    await expect(getText('/window-matches')).resolves.toBe(text);
  });

  it('GET rejects a status that is not a success without reading the body', async () => {
    vi.stubGlobal('fetch', () => Promise.resolve(endlessAnswer(503)));
    await expect(getText('/window-matches')).rejects.toEqual(new ServiceStatusError(503));
  });
});
