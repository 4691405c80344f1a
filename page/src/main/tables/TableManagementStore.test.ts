import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ROOMS } from '../rooms';
import type { ManagedHand } from './records';
import { ack, hand, MALFORMED, scriptedFetch, settle, table, type ScriptedCall } from './scriptedService';
import { TableManagementStore, UNCERTAIN_MESSAGE, type TableManagementView } from './TableManagementStore';

const NICE = 'winamax:Nice 05:1';

function harness(makeId?: () => string) {
  const service = scriptedFetch();
  const views: TableManagementView[] = [];
  let ids = 0;
  const store = new TableManagementStore(
    'http://127.0.0.1:8100',
    service.fetcher,
    (view) => views.push(view),
    makeId ?? (() => `id-${++ids}`),
  );
  const view = () => views.at(-1)!;
  const row = (identifier = 'Nice 05') => view().tables.find((line) => line.table_identifier === identifier)!;
  const shown = (identifier = 'Nice 05') => row(identifier).hand?.favorite;
  const read = async (tables: unknown[], extra: Record<string, unknown> = {}) => {
    const done = store.refresh();
    service.waiting('GET', '/table-management').answer(200, { tables, ...extra });
    await done;
  };
  /** Reads one table showing this hand. */
  const readHand = (managed: ManagedHand | null, identifier = 'Nice 05') =>
    read([table(identifier, managed)]);
  const click = async (identifier = 'Nice 05') => {
    store.toggle(row(identifier));
    await settle();
  };
  const put = () => service.waiting('PUT', '/favorite');
  const puts = () => service.calls.filter((call) => call.method === 'PUT');
  const answer = async (call: ScriptedCall, status: number, body?: unknown) => {
    call.answer(status, body);
    await settle();
  };
  return { service, store, views, view, row, shown, read, readHand, click, put, puts, answer };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('reading the tables', () => {
  it('lists the tables in the service order with their hands, and says when history is being imported', async () => {
    const h = harness();
    expect(h.views).toEqual([]);
    await h.read([table('Nice 05', hand(NICE)), table('Bordeaux', null)]);
    expect(h.view()).toMatchObject({ error: false, loading: false, importingHistory: false });
    expect(
      h.view().tables.map((line) => [line.table_identifier, line.hand?.hand_id ?? null, line.status]),
    ).toEqual([
      ['Nice 05', '1', 'ready'],
      ['Bordeaux', null, 'ready'],
    ]);
    expect(h.service.calls[0].url).toBe('http://127.0.0.1:8100/table-management');

    await h.read([table('Nice 05', hand(NICE))], { history_import_in_progress: true });
    expect(h.view().importingHistory).toBe(false);
    await h.read([], { history_import_in_progress: true });
    expect(h.view().importingHistory).toBe(true);
    await h.read([], { history_import_in_progress: 'yes' });
    expect(h.view().importingHistory).toBe(false);
  });

  it('shows the tables of every room in the list', async () => {
    const h = harness();
    await h.read(ROOMS.map(({ key }) => ({ ...table('Nice 05', null), room: key })));
    expect(h.view().error).toBe(false);
    expect(h.view().tables.map((line) => line.room)).toEqual(ROOMS.map(({ key }) => key));
  });

  it('keeps fields it does not read on the hand', async () => {
    const h = harness();
    await h.readHand({ ...hand(NICE), pot: { total: 12.5 } });
    expect(h.row().hand).toMatchObject({ pot: { total: 12.5 } });
  });

  it.each([
    ['an unreachable service', (call: ScriptedCall) => call.drop()],
    ['a status that is not a success', (call: ScriptedCall) => call.answer(503)],
    ['a body that is not JSON', (call: ScriptedCall) => call.answer(200, MALFORMED)],
    ['an answer without tables', (call: ScriptedCall) => call.answer(200, { tables: null })],
    ['a broken table', (call: ScriptedCall) => call.answer(200, { tables: [table('', null)] })],
  ])('%s fails the read; the lines keep their epochs for the next good read', async (_name, fail) => {
    const h = harness();
    await h.readHand(hand(NICE));
    const epoch = h.row().epoch;
    const done = h.store.refresh();
    fail(h.service.waiting('GET', '/table-management'));
    await done;
    expect(h.view()).toEqual({ tables: [], error: true, loading: false, importingHistory: false });
    await h.readHand(hand(NICE));
    expect(h.row().epoch).toBe(epoch);
  });

  it('fails a read still unanswered after 8000 ms and skips refreshes while one is in flight', async () => {
    const h = harness();
    const done = h.store.refresh();
    await h.store.refresh();
    expect(h.service.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(7999);
    expect(h.views).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(h.service.calls[0].signal.aborted).toBe(true);
    expect(h.view().error).toBe(true);
  });
});

describe('revisions shown never go back', () => {
  it.each([
    {
      name: 'a read reporting an older revision',
      run: async (h: ReturnType<typeof harness>) => {
        await h.readHand(hand(NICE, { revision: 5 }));
        await h.readHand(hand(NICE, { revision: 4 }));
      },
      revision: 5,
      status: 'ready',
      message: null,
    },
    {
      name: 'a service lagging behind a confirmed write',
      run: async (h: ReturnType<typeof harness>) => {
        await h.readHand(hand(NICE, { revision: 4 }));
        await h.click();
        await h.answer(h.put(), 200, ack(h.put()));
        await h.readHand(hand(NICE, { revision: 4 }));
      },
      revision: 5,
      status: 'ready',
      message: 'Favori enregistré',
    },
    {
      name: 'an acknowledgement arriving after a read of a newer change',
      run: async (h: ReturnType<typeof harness>) => {
        await h.readHand(hand(NICE, { revision: 4 }));
        await h.click();
        const write = h.put();
        await h.readHand(hand(NICE, { revision: 7, is_favorite: true }));
        await h.answer(write, 200, ack(write));
      },
      revision: 7,
      status: 'ready',
      message: 'État du favori actualisé.',
    },
    {
      name: 'a conflict whose state read back is older than the one held',
      run: async (h: ReturnType<typeof harness>) => {
        await h.readHand(hand(NICE, { revision: 4 }));
        await h.click();
        const write = h.put();
        await h.readHand(hand(NICE, { revision: 8 }));
        await h.answer(write, 409);
        await h.answer(h.service.waiting('GET', '/favorite'), 200, hand(NICE, { revision: 6 }).favorite);
      },
      revision: 8,
      status: 'conflict',
      message: 'Ce favori a été modifié ailleurs.',
    },
  ])('$name', async ({ run, revision, status, message }) => {
    const h = harness();
    await run(h);
    expect(h.shown()?.revision).toBe(revision);
    expect(h.row()).toMatchObject({ status, message });
  });
});

describe('a click on a line that is not the one shown is ignored', () => {
  it.each([
    {
      name: 'the line now shows another hand',
      stale: async (h: ReturnType<typeof harness>) => {
        const clicked = h.row();
        await h.readHand(hand('winamax:Nice 05:2', { canonical_hand_id: 'winamax-2' }));
        return clicked;
      },
    },
    {
      name: 'the line now shows another revision',
      stale: async (h: ReturnType<typeof harness>) => {
        const clicked = h.row();
        await h.readHand(hand(NICE, { revision: 4 }));
        return clicked;
      },
    },
    {
      name: 'the table is gone',
      stale: async (h: ReturnType<typeof harness>) => {
        const clicked = h.row();
        await h.read([]);
        return clicked;
      },
    },
    {
      name: 'the hand has no favourite to show',
      stale: async (h: ReturnType<typeof harness>) => {
        await h.readHand(hand(NICE, null));
        return h.row();
      },
    },
    {
      name: 'the revision has no safe successor',
      stale: async (h: ReturnType<typeof harness>) => {
        await h.readHand(hand(NICE, { revision: Number.MAX_SAFE_INTEGER }));
        return h.row();
      },
    },
  ])('$name', async ({ stale }) => {
    const h = harness();
    await h.readHand(hand(NICE));
    h.store.toggle(await stale(h));
    expect(h.puts()).toEqual([]);
  });

  it('a second click while saving or uncertain sends nothing more', async () => {
    const h = harness();
    await h.readHand(hand(NICE));
    await h.click();
    await h.click();
    expect(h.puts()).toHaveLength(1);
    h.put().drop();
    await settle();
    expect(h.row().status).toBe('uncertain');
    await h.click();
    expect(h.puts()).toHaveLength(1);
  });

  it('a retry from a row that a read has since replaced does nothing', async () => {
    const h = harness();
    await h.readHand(hand(NICE));
    await h.click();
    h.put().drop();
    await settle();
    const drawn = h.row();
    await h.readHand(hand(NICE));
    h.store.retry(drawn);
    expect(h.puts()).toHaveLength(1);
    h.store.retry(h.row());
    expect(h.puts()).toHaveLength(2);
  });
});

describe('a write whose outcome is unknown', () => {
  const failures: [string, (call: ScriptedCall) => void | Promise<void>][] = [
    ['the connection drops', (call) => call.drop()],
    ['8000 ms pass', () => vi.advanceTimersByTimeAsync(8000)],
    ['the service fails with 503', (call) => call.answer(503)],
    ['the body is not JSON', (call) => call.answer(200, MALFORMED)],
    [
      'the acknowledgement is for another request',
      (call) => call.answer(200, ack(call, { request_id: 'other' })),
    ],
    [
      'the change acknowledged is not the one asked',
      (call) => call.answer(200, ack(call, { operation_revision: 5 })),
    ],
    ['a fresh change reports another state', (call) => call.answer(200, ack(call, { is_favorite: false }))],
    [
      'the acknowledgement is for another hand',
      (call) => call.answer(200, ack(call, { canonical_hand_id: 'x' })),
    ],
    [
      'the acknowledgement breaks the record rules',
      (call) => call.answer(200, ack(call, { updated_at: 'hier' })),
    ],
  ];

  it.each(failures)('is uncertain when %s, and its replay is accepted', async (_name, fail) => {
    const h = harness();
    await h.readHand(hand(NICE));
    await h.click();
    const first = h.put();
    await fail(first);
    await settle();
    expect(h.row()).toMatchObject({ status: 'uncertain', message: UNCERTAIN_MESSAGE });
    expect(h.shown()?.is_favorite).toBe(false);

    h.store.retry(h.row());
    const again = h.put();
    expect(again.body).toEqual(first.body);
    expect(h.row()).toMatchObject({ status: 'saving', message: null });
    await h.answer(again, 200, ack(again, { replayed: true }));
    expect(h.row()).toMatchObject({ status: 'ready', message: 'Favori enregistré' });
    expect(h.shown()).toMatchObject({ is_favorite: true, revision: 4 });
  });

  it('sends the state shown and a request id, and says so when a favourite is removed', async () => {
    const h = harness();
    await h.readHand(hand(NICE, { is_favorite: true, revision: 9, generation: 2 }));
    await h.click();
    const write = h.put();
    expect(write.url).toBe('http://127.0.0.1:8100/hands/winamax%3ANice%2005%3A1/favorite');
    expect(write.body).toEqual({
      is_favorite: false,
      expected_revision: 9,
      expected_generation: 2,
      expected_canonical_hand_id: 'winamax-1',
      request_id: 'id-1',
    });
    await h.answer(write, 200, ack(write));
    expect(h.row()).toMatchObject({ status: 'ready', message: 'Favori retiré' });
  });

  it('accepts a replay overtaken by a later change, showing that change', async () => {
    const h = harness();
    await h.readHand(hand(NICE));
    await h.click();
    h.put().drop();
    await settle();
    h.store.retry(h.row());
    const again = h.put();
    await h.answer(again, 200, ack(again, { replayed: true, revision: 6, is_favorite: false }));
    expect(h.row()).toMatchObject({ status: 'ready', message: 'État du favori actualisé.' });
    expect(h.shown()).toMatchObject({ is_favorite: false, revision: 6 });
  });

  it('is forgotten when the table shows a new hand', async () => {
    const h = harness();
    await h.readHand(hand(NICE));
    await h.click();
    h.put().drop();
    await settle();
    await h.readHand(hand('winamax:Nice 05:2', { canonical_hand_id: 'winamax-2' }));
    expect(h.row()).toMatchObject({ status: 'ready', message: null });
    // the old hand can be toggled again once it comes back
    await h.readHand(hand(NICE));
    expect(h.row().status).toBe('ready');
    await h.click();
    expect(h.puts()).toHaveLength(2);
  });

  it('a write refused with 4xx is not pending: the line is unavailable and "Réessayer" reads the tables', async () => {
    const h = harness();
    await h.readHand(hand(NICE));
    await h.click();
    await h.answer(h.put(), 422);
    expect(h.row()).toMatchObject({ status: 'unavailable', message: 'Impossible de vérifier ce favori.' });
    h.store.retry(h.row());
    expect(h.service.waiting('GET', '/table-management')).toBeDefined();
    expect(h.puts()).toHaveLength(1);
  });

  it('cannot start when no request id can be made', async () => {
    const h = harness(() => {
      throw new Error('no randomness');
    });
    await h.readHand(hand(NICE));
    await h.click();
    expect(h.puts()).toEqual([]);
    expect(h.row()).toMatchObject({
      status: 'unavailable',
      message: 'Impossible de préparer l’enregistrement.',
    });
  });
});

describe('a write refused as stale (409)', () => {
  it.each([
    {
      name: 'the state read back is shown as a conflict',
      readBack: (call: ScriptedCall) =>
        call.answer(200, hand(NICE, { revision: 6, is_favorite: true }).favorite),
      line: { status: 'conflict', message: 'Ce favori a été modifié ailleurs.' },
      revision: 6,
    },
    {
      name: 'an unknown hand loses the line its hand',
      readBack: (call: ScriptedCall) => call.answer(404),
      line: { status: 'unavailable', message: null, hand: null },
    },
    {
      name: 'a favourite of another generation loses the line its hand',
      readBack: (call: ScriptedCall) => call.answer(200, hand(NICE, { revision: 6, generation: 2 }).favorite),
      line: { status: 'unavailable', message: null, hand: null },
    },
    {
      name: 'a failed read back leaves the line unavailable',
      readBack: (call: ScriptedCall) => call.answer(500),
      line: { status: 'unavailable', message: 'Impossible de vérifier ce favori.' },
      revision: 3,
    },
    {
      name: 'an invalid read back leaves the line unavailable',
      readBack: (call: ScriptedCall) => call.answer(200, hand('winamax:other:1').favorite),
      line: { status: 'unavailable', message: 'Impossible de vérifier ce favori.' },
      revision: 3,
    },
  ])('$name', async ({ readBack, line, revision }) => {
    const h = harness();
    await h.readHand(hand(NICE));
    await h.click();
    await h.answer(h.put(), 409);
    readBack(h.service.waiting('GET', '/hands/winamax%3ANice%2005%3A1/favorite'));
    await settle();
    expect(h.row()).toMatchObject(line);
    expect(h.shown()?.revision).toBe(revision);
  });

  it('keeps the conflict while reads show the same state, and lets the user toggle again from it', async () => {
    const h = harness();
    await h.readHand(hand(NICE));
    await h.click();
    await h.answer(h.put(), 409);
    await h.answer(
      h.service.waiting('GET', '/favorite'),
      200,
      hand(NICE, { revision: 6, is_favorite: true }).favorite,
    );
    await h.readHand(hand(NICE, { revision: 6, is_favorite: true }));
    expect(h.row()).toMatchObject({ status: 'conflict', message: 'Ce favori a été modifié ailleurs.' });
    await h.click();
    expect(h.put().body).toMatchObject({ is_favorite: false, expected_revision: 6, request_id: 'id-2' });
  });
});

describe('an unknown hand (404)', () => {
  it('takes the hand off the line, drops the read in flight, and the next read starts a new epoch', async () => {
    const h = harness();
    await h.readHand(hand(NICE));
    const epoch = h.row().epoch;
    await h.click();
    const reading = h.store.refresh();
    await h.answer(h.put(), 404);
    expect(h.row()).toMatchObject({ hand: null, status: 'unavailable', message: null });
    const published = h.views.length;
    h.service.waiting('GET', '/table-management').answer(200, { tables: [table('Nice 05', hand(NICE))] });
    await reading;
    expect(h.views).toHaveLength(published);

    await h.readHand(hand(NICE));
    expect(h.row().epoch).toBeGreaterThan(epoch);
    expect(h.row().status).toBe('ready');
  });
});

describe('lines showing the same canonical hand', () => {
  it('share one write: the other line cannot toggle and reads "unavailable" until it ends', async () => {
    const h = harness();
    const both = () =>
      h.read([
        table('Nice 05', hand(NICE)),
        table('Nice 06', hand('winamax:Nice 06:1', { canonical_hand_id: 'winamax-1' })),
      ]);
    await both();
    await h.click('Nice 05');
    await h.click('Nice 06');
    expect(h.puts()).toHaveLength(1);
    expect(h.row('Nice 06').status).toBe('ready');

    await both();
    expect(h.row('Nice 05').status).toBe('saving');
    expect(h.row('Nice 06').status).toBe('unavailable');
    await h.answer(h.put(), 200, ack(h.put()));
    await both();
    expect(h.row('Nice 06').status).toBe('ready');
  });
});

describe('dispose', () => {
  it('cancels the requests in flight and publishes nothing more', async () => {
    const h = harness();
    await h.readHand(hand(NICE));
    await h.click();
    const reading = h.store.refresh();
    const [read, write] = [h.service.waiting('GET', '/table-management'), h.put()];
    const published = h.views.length;
    h.store.dispose();
    expect([read.signal.aborted, write.signal.aborted]).toEqual([true, true]);
    await reading;
    await settle();
    await h.store.refresh();
    h.store.toggle(h.row());
    expect(h.views).toHaveLength(published);
    expect(h.service.calls).toHaveLength(3);
  });
});
