import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ServiceStatusError } from '../service';
import { startOverlayManager, type OverlayShell } from './overlayManager';

const table = (handle: number, room: string, tableIdentifier: string, executable = 'Winamax.exe') => ({
  window: {
    handle,
    title: `${room} ${tableIdentifier}`,
    executable,
    left: handle,
    top: 20,
    width: 800,
    height: 600,
  },
  table: { room, table_identifier: tableIdentifier },
});

/** A shell whose windows exist once created, with refusals scripted per operation and label. */
class ScriptedShell implements OverlayShell {
  readonly windows = new Set<string>(['main']);
  readonly calls: string[] = [];
  readonly refusals = new Map<string, string>();
  /** Labels that the shell reports as created but never lists. */
  readonly vanishing = new Set<string>();
  pendingCreate: ((settle: () => void) => void) | null = null;

  private refuse(operation: string, label: string) {
    this.calls.push(`${operation} ${label}`);
    const refusal = this.refusals.get(`${operation} ${label}`);
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
    return refusal === undefined ? null : Promise.reject(refusal);
  }
  createTableOverlay = async ({
    label,
    ownerHandle,
    ownerTitle,
    title,
  }: Parameters<OverlayShell['createTableOverlay']>[0]) => {
    await (this.refuse('create', label) ?? Promise.resolve());
    expect([ownerHandle, ownerTitle, title]).toEqual([
      Number(label.slice(8)),
      expect.any(String),
      expect.stringMatching(/^Velarin — /),
    ]);
    if (this.pendingCreate) await new Promise<void>((resolve) => this.pendingCreate!(resolve));
    if (!this.vanishing.has(label)) this.windows.add(label);
    return null;
  };
  windowLabels = () => Promise.resolve([...this.windows]);
  setPosition = async (label: string, x: number, y: number) => {
    await (this.refuse(`position ${x},${y}`, label) ?? Promise.resolve());
  };
  setSize = async (label: string, width: number, height: number) => {
    await (this.refuse(`size ${width}x${height}`, label) ?? Promise.resolve());
  };
  show = async (label: string) => {
    await (this.refuse('show', label) ?? Promise.resolve());
  };
  close = async (label: string) => {
    await (this.refuse('close', label) ?? Promise.resolve());
    this.windows.delete(label);
  };
}

describe('overlay manager', () => {
  let shell: ScriptedShell;
  let answers: (() => Promise<unknown>)[];
  let reports: string[];
  let stop: () => void;
  const enabled = { winamax: true, pokerstars: false };

  const start = (flags = enabled) => {
    stop = startOverlayManager(flags, (text) => reports.push(text), {
      // a text is served as it stands, anything else as its JSON text
      fetchMatches: () =>
        (answers.length > 1 ? answers.shift()! : answers[0])().then((body) =>
          typeof body === 'string' ? body : JSON.stringify(body),
        ),
      shell,
    });
  };
  const serve = (...bodies: unknown[]) => {
    answers = bodies.map((body) => () => Promise.resolve(body));
  };
  const pass = () => vi.advanceTimersByTimeAsync(500);

  beforeEach(() => {
    vi.useFakeTimers();
    shell = new ScriptedShell();
    reports = [];
    answers = [];
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
  });

  it('creates, places (position, then size) and shows once per confirmed table, then only places', async () => {
    serve({
      revision: 1,
      matches: [table(7, 'winamax', 'Nice'), table(8, 'pokerstars', 'Lyon'), table(9, 'partypoker', 'X')],
    });
    start();
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.calls).toEqual([
      'create overlay-7',
      'position 7,20 overlay-7',
      'size 800x600 overlay-7',
      'show overlay-7',
    ]);
    expect(reports).toEqual(['']);
    shell.calls.length = 0;
    await pass();
    expect(shell.calls).toEqual(['position 7,20 overlay-7', 'size 800x600 overlay-7']);
  });

  it.each([
    ['a lower revision', { revision: 4, matches: [] }, ['overlay-7']],
    ['an answer without revision', { matches: [] }, ['overlay-7']],
    ['a fractional revision', { revision: 5.5, matches: [] }, ['overlay-7']],
    ['an equal revision', { revision: 5, matches: [] }, []],
    ['a higher revision', { revision: 6, matches: [] }, []],
  ])('after revision 5, ignores %s when it is lower', async (_case, body, left) => {
    serve({ revision: 5, matches: [table(7, 'winamax', 'Nice')] }, body);
    start();
    await pass();
    expect([...shell.windows].filter((label) => label !== 'main')).toEqual(left);
    expect(reports.length).toBe(left.length === 0 ? 2 : 1);
  });

  it.each([
    ['sent as text', '7'],
    ['beyond the safe integers', 2 ** 53 + 2],
  ])('opens the other tables beside an entry whose handle is %s', async (_case, handle) => {
    const odd = table(7, 'winamax', 'Nice');
    serve({
      revision: 1,
      matches: [{ ...odd, window: { ...odd.window, handle } }, table(8, 'winamax', 'Lille')],
    });
    start();
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.windows).toEqual(new Set(['main', 'overlay-8']));
    expect(reports).toEqual(['']);
  });

  it('closes the old window before creating the new one when the window shows another table', async () => {
    serve(
      { revision: 1, matches: [table(7, 'winamax', 'Nice')] },
      { revision: 2, matches: [table(7, 'winamax', 'Lille')] },
    );
    start();
    await vi.advanceTimersByTimeAsync(0);
    shell.calls.length = 0;
    await pass();
    expect(shell.calls.slice(0, 2)).toEqual(['close overlay-7', 'create overlay-7']);
  });

  it('closes the window of a table that went away or whose room was switched off', async () => {
    serve(
      { revision: 1, matches: [table(7, 'winamax', 'Nice'), table(8, 'winamax', 'Lille')] },
      { revision: 2, matches: [table(8, 'winamax', 'Lille')] },
    );
    start();
    await pass();
    expect(shell.windows).toEqual(new Set(['main', 'overlay-8']));
    stop();
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.windows).toEqual(new Set(['main']));
    start({ winamax: false, pokerstars: true });
    await pass();
    expect(shell.windows).toEqual(new Set(['main']));
  });

  it('keeps going past a refused table, reports it on every pass and clears the alert once it succeeds', async () => {
    serve({ revision: 1, matches: [table(7, 'winamax', 'Nice'), table(8, 'winamax', 'Lille')] });
    shell.refusals.set('create overlay-7', "La fenêtre de table n'est plus visible");
    start();
    await pass();
    expect(shell.windows).toEqual(new Set(['main', 'overlay-8']));
    expect(reports).toEqual([
      "Fenêtres HUD : Nice : La fenêtre de table n'est plus visible",
      "Fenêtres HUD : Nice : La fenêtre de table n'est plus visible",
    ]);
    shell.refusals.clear();
    await pass();
    expect(shell.windows).toEqual(new Set(['main', 'overlay-8', 'overlay-7']));
    expect(reports.at(-1)).toBe('');
  });

  it.each([
    [
      'a window missing after its creation',
      'vanish',
      'Fenêtres HUD : Nice : Error: Overlay natif absent',
      ['main'],
    ],
    ['a refused placement', 'size 800x600 overlay-7', 'Fenêtres HUD : Nice : Fenêtre introuvable', ['main']],
    ['a refused show', 'show overlay-7', 'Fenêtres HUD : Nice : Fenêtre introuvable', ['main']],
    [
      'a refused show and close together',
      'show overlay-7|close overlay-7',
      'Fenêtres HUD : Nice : Fenêtre introuvable',
      ['main', 'overlay-7'],
    ],
  ])('reports %s and leaves no half-configured window', async (_case, fault, report, windows) => {
    serve({ revision: 1, matches: [table(7, 'winamax', 'Nice')] });
    for (const operation of fault.split('|')) {
      if (operation === 'vanish') shell.vanishing.add('overlay-7');
      else shell.refusals.set(operation, 'Fenêtre introuvable');
    }
    start();
    await vi.advanceTimersByTimeAsync(0);
    expect(reports).toEqual([report]);
    expect([...shell.windows]).toEqual(windows);
  });

  it.each([
    [
      'a status that is not a success',
      () => Promise.reject(new ServiceStatusError(503)),
      'Fenêtres HUD : Error: Fenêtres indisponibles',
    ],
    [
      'a network failure',
      () => Promise.reject(new TypeError('Failed to fetch')),
      'Fenêtres HUD : TypeError: Failed to fetch',
    ],
    [
      'matches that are not a list',
      () => Promise.resolve({ revision: 9, matches: {} }),
      'Fenêtres HUD : Error: Fenêtres indisponibles',
    ],
    [
      'an entry without its table',
      () => Promise.resolve({ revision: 9, matches: [{ window: {} }] }),
      'Fenêtres HUD : Error: Fenêtres indisponibles',
    ],
    [
      'a body that is not JSON',
      () => Promise.resolve('<html>'),
      expect.stringMatching(/^Fenêtres HUD : SyntaxError: ./) as string,
    ],
  ])('reports %s and keeps the overlays', async (_case, failure, report) => {
    serve({ revision: 1, matches: [table(7, 'winamax', 'Nice')] });
    start();
    await vi.advanceTimersByTimeAsync(0);
    answers = [failure];
    await pass();
    expect(reports).toEqual(['', report]);
    expect(shell.windows.has('overlay-7')).toBe(true);
  });

  it.each([
    ['an answer', { revision: 1, matches: [table(7, 'winamax', 'Nice')] }, ''],
    ['a refusal', { revision: 1, matches: {} }, 'Fenêtres HUD : Error: Fenêtres indisponibles'],
  ])(
    'reads the same text of %s once and still places and reports on every pass',
    async (_case, body, report) => {
      serve(body);
      const parse = vi.spyOn(JSON, 'parse');
      start();
      await vi.advanceTimersByTimeAsync(0);
      shell.calls.length = 0;
      await vi.advanceTimersByTimeAsync(2000);
      expect(parse).toHaveBeenCalledTimes(1);
      parse.mockRestore();
      const placements = report === '' ? ['position 7,20 overlay-7', 'size 800x600 overlay-7'] : [];
      expect(shell.calls).toEqual([...placements, ...placements, ...placements, ...placements]);
      expect(reports).toEqual(Array<string>(5).fill(report));
    },
  );

  it('reads a text again once another came between', async () => {
    const nice = { revision: 1, matches: [table(7, 'winamax', 'Nice')] };
    serve(nice, { revision: 1, matches: [] }, nice);
    start();
    await vi.advanceTimersByTimeAsync(1000);
    expect(shell.windows).toEqual(new Set(['main', 'overlay-7']));
    expect(shell.calls.filter((call) => call.startsWith('create'))).toHaveLength(2);
  });

  it('re-creates a window closed from outside', async () => {
    serve({ revision: 1, matches: [table(7, 'winamax', 'Nice')] });
    start();
    await vi.advanceTimersByTimeAsync(0);
    shell.windows.delete('overlay-7');
    shell.calls.length = 0;
    await pass();
    expect(shell.calls).toEqual([
      'close overlay-7',
      'create overlay-7',
      'position 7,20 overlay-7',
      'size 800x600 overlay-7',
      'show overlay-7',
    ]);
  });

  it('never overlaps passes, and a pass that outlives a stop changes nothing and reports nothing', async () => {
    let answer: (body: unknown) => void = () => undefined;
    let fetches = 0;
    answers = [
      () => {
        fetches += 1;
        return new Promise((resolve) => (answer = resolve));
      },
    ];
    start();
    await vi.advanceTimersByTimeAsync(3000);
    expect(fetches).toBe(1);
    stop();
    answer({ revision: 1, matches: [table(7, 'winamax', 'Nice')] });
    await vi.advanceTimersByTimeAsync(1000);
    expect(shell.calls).toEqual([]);
    expect(reports).toEqual([]);
  });

  it('closes a window created after the stop and the windows it knew', async () => {
    serve(
      { revision: 1, matches: [table(7, 'winamax', 'Nice')] },
      { revision: 2, matches: [table(7, 'winamax', 'Nice'), table(8, 'winamax', 'Lille')] },
    );
    start();
    await vi.advanceTimersByTimeAsync(0);
    let settle: () => void = () => undefined;
    shell.pendingCreate = (resolve) => (settle = resolve);
    await pass();
    stop();
    settle();
    await vi.advanceTimersByTimeAsync(1000);
    expect(shell.windows).toEqual(new Set(['main']));
    expect(reports).toEqual(['']);
  });
});
