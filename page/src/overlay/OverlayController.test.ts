import { afterEach, describe, expect, it, vi } from 'vitest';
import { markerKey } from '../records/keys';
import type { Box, HitRect } from './hitRectangles';
import { MARKER_POSITION_PREFIX } from './markerOffsets';
import { OverlayController, type CaptureTarget, type Viewport } from './OverlayController';
import { playerMarkerKey } from './overlayPoll';
import { markerCentre, seatAnchor } from './seatAnchor';
import { FakeClock, settle } from './testing/fakeClock';
import { manualFrames } from './testing/manualFrames';

const HANDLE = 42;
const player = (name: string, seat: number) => ({ player_id: `id-${name}`, name, seat, hands: 10 });
const entry = (handle: number, table: object = {}) => ({
  window: { handle, title: 'T', executable: 'Winamax.exe', left: 0, top: 0, width: 800, height: 600 },
  table: {
    room: 'winamax',
    table_identifier: 'Nice',
    format_scope: 'cash_game',
    hero_seat: 1,
    seat_capacity: 6,
    counter_revision: 4,
    bundle_revision: 8,
    players: [player('Hero', 1), player('Bob', 4)],
    ...table,
  },
});
const answer = (...matches: object[]) => JSON.stringify({ revision: 1, matches });
/** Another table whose counters move at every poll. */
const busyNeighbour = (poll: number) => entry(7, { table_identifier: 'Lyon', counter_revision: poll });
const BOB = markerKey('winamax', 'Nice', 'Bob');

function memoryStorage(entries: Record<string, string> = {}) {
  const items = new Map(Object.entries(entries));
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    key: (index: number) => [...items.keys()][index] ?? null,
    get length() {
      return items.size;
    },
  };
}

/** A pointer capture that can be watched. */
function handleElement(): CaptureTarget & { captured: Set<number> } {
  const captured = new Set<number>();
  return {
    captured,
    setPointerCapture: (id) => void captured.add(id),
    releasePointerCapture: (id) => void captured.delete(id),
    hasPointerCapture: (id) => captured.has(id),
  };
}

/**
 * A controller over a scripted service, a fake clock and a fake screen. The screen draws one box per
 * marker where the controller puts it, plus the open panel; a redraw renders on the next microtask and
 * reports it, as the component does.
 */
function overlay({ inShell = true, stored = {} } = {}) {
  const clock = new FakeClock();
  const counts = { fetches: 0, redraws: 0, measures: 0 };
  const regionCalls: HitRect[][] = [];
  const observations: Record<string, unknown>[] = [];
  const frames = manualFrames();
  const storage = memoryStorage(stored);
  const view: Viewport = { scale: 1, width: 800, height: 600 };
  const canvas = { width: 800, height: 600 };
  let reply: (poll: number) => Promise<string> = () => Promise.resolve(answer());
  let refusals = 0;
  let renderPending = false;
  /** Boxes that appear without a render, as late layout does. */
  let extraBoxes: Box[] = [];

  const boxes = (): Box[] => {
    const shown = controller.shown;
    if (!shown) return [];
    const { table } = shown;
    const drawn = table.players.flatMap((seated) => {
      const anchor = seatAnchor(seated.seat, table.heroSeat, table.seatCapacity);
      if (!anchor) return [];
      const { left, top } = markerCentre(anchor, controller.offsetOf(playerMarkerKey(table, seated)));
      const [x, y] = [(left / 100) * canvas.width, (top / 100) * canvas.height];
      return [{ left: x - 30, top: y - 10, right: x + 30, bottom: y + 10 }];
    });
    const panel = controller.consultation.consulted ? [{ left: 500, top: 100, right: 800, bottom: 400 }] : [];
    return [...drawn, ...panel, ...extraBoxes];
  };

  const controller: OverlayController = new OverlayController({
    handle: HANDLE,
    fetchMatches: () => reply(counts.fetches++),
    sendObservation: (body) => {
      observations.push(body);
      return Promise.resolve();
    },
    storage,
    clock,
    shell: inShell
      ? {
          setRegions: (rects) => {
            regionCalls.push(rects);
            if (refusals === 0) return Promise.resolve(null);
            refusals -= 1;
            // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
            return Promise.reject("Impossible d'appliquer la région native");
          },
          emitSelection: () => Promise.resolve(),
          cursorOnOverlay: () => Promise.resolve(true),
        }
      : null,
    frames,
    screen: {
      interactiveBoxes: () => {
        counts.measures += 1;
        return boxes();
      },
      placePanel: () => undefined,
      viewport: () => ({ ...view }),
      canvasSize: () => canvas,
    },
    redraw: () => {
      counts.redraws += 1;
      if (renderPending) return;
      renderPending = true;
      queueMicrotask(() => {
        renderPending = false;
        controller.rendered();
      });
    },
    endNoteEditing: () => undefined,
  });

  return {
    controller,
    clock,
    counts,
    regionCalls,
    observations,
    frames,
    storage,
    view,
    canvas,
    serve: (text: string | ((poll: number) => string)) => {
      reply = (poll) => Promise.resolve(typeof text === 'string' ? text : text(poll));
    },
    hold: () => {
      let release: (text: string) => void = () => undefined;
      reply = () => new Promise((resolve) => (release = resolve));
      return (text: string) => release(text);
    },
    refuseNextRegions: () => (refusals += 1),
    setExtraBoxes: (extra: Box[]) => (extraBoxes = extra),
    /** The component's first drawing, then the start. */
    start: async () => {
      controller.rendered();
      controller.start();
      await settle();
    },
    consultBob: () => controller.consultation.consult(BOB, 'bob-context', 'id-Bob', false),
  };
}

type Overlay = ReturnType<typeof overlay>;
let running: Overlay | null = null;
const started = (options?: Parameters<typeof overlay>[0]) => {
  running = overlay(options);
  return running;
};

afterEach(() => {
  running?.controller.stop();
  running = null;
  vi.restoreAllMocks();
});

describe('overlay controller: idle work', () => {
  it('polls at once and every 500 ms, and never starts a poll while one is answering', async () => {
    const view = started();
    await view.start();
    await view.clock.advance(5000);
    expect(view.counts.fetches).toBe(11);
    const release = view.hold();
    await view.clock.advance(500);
    await view.clock.advance(3000);
    expect(view.counts.fetches).toBe(12);
    release(answer(entry(HANDLE)));
    await view.clock.advance(500);
    expect(view.counts.fetches).toBe(13);
    expect(view.controller.shown?.table.tableIdentifier).toBe('Nice');
  });

  it.each([
    ['its table, the same answer', () => answer(entry(HANDLE)), 0],
    ['its table while other tables change', (poll: number) => answer(busyNeighbour(poll), entry(HANDLE)), 20],
    ['no table of its own, the same answer', () => answer(entry(7)), 0],
    ['no table of its own while other tables change', (poll: number) => answer(busyNeighbour(poll)), 20],
    ['an answer that is not JSON, the same each time', () => '<html>', 0],
    ['an empty list', () => answer(), 0],
  ])(
    'while nothing of its own changes (%s) it polls but reads only new texts, never redraws nor measures',
    async (_case, text, parses) => {
      const view = started();
      view.serve(text);
      await view.start();
      await view.clock.advance(1000);
      const settledCalls = view.regionCalls.length;
      for (const key of ['fetches', 'redraws', 'measures'] as const) view.counts[key] = 0;
      const parse = vi.spyOn(JSON, 'parse');

      await view.clock.advance(10_000);
      expect(view.counts).toEqual({ fetches: 20, redraws: 0, measures: 0 });
      expect(parse).toHaveBeenCalledTimes(parses);
      expect(view.regionCalls).toHaveLength(settledCalls);
    },
  );

  it('reads a text again once another came between, and redraws only for its own table', async () => {
    const view = started();
    const texts = [
      answer(entry(HANDLE)),
      answer(entry(HANDLE, { counter_revision: 5 })),
      answer(entry(HANDLE)),
    ];
    view.serve((poll) => texts[Math.min(poll, texts.length - 1)]);
    const parse = vi.spyOn(JSON, 'parse');
    await view.start();
    await view.clock.advance(2000);
    expect(parse).toHaveBeenCalledTimes(3);
    expect(view.counts.redraws).toBe(3);
    expect(view.controller.shown?.table.counterRevision).toBe(4);
  });

  it.each([
    ['nothing', () => undefined, 0, 0],
    ['a render', (view: Overlay) => view.controller.rendered(), 2, 0],
    ['a resize', (view: Overlay) => view.controller.resized(), 2, 0],
    ['a scale change', (view: Overlay) => (view.view.scale = 2), 1, 1],
    ['a size change without its event', (view: Overlay) => (view.view.width = 1000), 1, 0],
    [
      'a render with a new list, refused',
      (view: Overlay) => {
        view.refuseNextRegions();
        view.setExtraBoxes([{ left: 0, top: 0, right: 10, bottom: 10 }]);
        view.controller.rendered();
      },
      2,
      2,
    ],
    [
      'late layout after a render',
      (view: Overlay) => {
        view.controller.rendered();
        view.setExtraBoxes([{ left: 0, top: 0, right: 10, bottom: 10 }]);
      },
      2,
      1,
    ],
    [
      'late layout after a render, its list refused',
      (view: Overlay) => {
        view.controller.rendered();
        view.setExtraBoxes([{ left: 0, top: 0, right: 10, bottom: 10 }]);
        view.refuseNextRegions();
      },
      3,
      2,
    ],
  ])(
    'measures again after %s, at once or at the next 250 ms tick only',
    async (_case, act, measures, sends) => {
      const view = started();
      view.serve(answer(entry(HANDLE)));
      await view.start();
      await view.clock.advance(1000);
      const [measured, sent] = [view.counts.measures, view.regionCalls.length];
      act(view);
      await view.clock.advance(1000);
      expect(view.counts.measures - measured).toBe(measures);
      expect(view.regionCalls.length - sent).toBe(sends);
      await view.clock.advance(1000);
      expect(view.counts.measures - measured).toBe(measures);
    },
  );

  it('measures at every tick while a panel is open, and sends only lists that changed', async () => {
    const view = started();
    view.serve(answer(entry(HANDLE)));
    await view.start();
    await view.clock.advance(1000);
    const [measured, sent] = [view.counts.measures, view.regionCalls.length];
    view.consultBob();
    await view.clock.advance(1000);
    // the render of the panel, then four ticks
    expect(view.counts.measures - measured).toBe(5);
    expect(view.regionCalls.slice(sent).map((rects) => rects.length)).toEqual([3]);
    view.controller.consultation.close(false);
    await view.clock.advance(1000);
    const closed = view.counts.measures;
    await view.clock.advance(1000);
    expect(view.counts.measures).toBe(closed);
    expect(view.regionCalls.at(-1)).toHaveLength(2);
  });

  it('sends the first list even when empty, and the empty list when it stops', async () => {
    const view = started();
    view.serve(answer(entry(HANDLE)));
    await view.start();
    expect(view.regionCalls[0]).toEqual([]);
    await view.clock.advance(500);
    expect(view.regionCalls.at(-1)).toHaveLength(2);
    view.controller.stop();
    expect(view.regionCalls.at(-1)).toEqual([]);
    const calls = view.regionCalls.length;
    // a late render or resize after the stop changes nothing
    view.controller.rendered();
    view.controller.resized();
    await view.clock.advance(2000);
    view.frames.frame();
    view.frames.frame();
    expect(view.regionCalls).toHaveLength(calls);
    expect(view.observations).toHaveLength(0);
  });

  it('outside the shell measures nothing and sends nothing, yet draws', async () => {
    const view = started({ inShell: false });
    view.serve(answer(entry(HANDLE)));
    await view.start();
    await view.clock.advance(1000);
    expect(view.controller.shown?.table.tableIdentifier).toBe('Nice');
    expect([view.counts.measures, view.regionCalls.length, view.observations.length]).toEqual([0, 0, 0]);
    view.frames.frame();
    view.frames.frame();
    expect(view.observations).toEqual([]);
  });
});

describe('overlay controller: entries it cannot tell', () => {
  it.each([
    ['sent as text', String(HANDLE)],
    ['beyond the safe integers', 2 ** 53 + HANDLE],
  ])('shows nothing when its entry has a handle %s, and still reads the rest', async (_case, handle) => {
    const view = started();
    view.serve(answer(entry(HANDLE)));
    await view.start();
    expect(view.controller.shown).not.toBeNull();
    const odd = entry(HANDLE);
    view.serve(answer({ ...odd, window: { ...odd.window, handle } }, entry(7)));
    await view.clock.advance(500);
    expect(view.controller.shown).toBeNull();
    await view.clock.advance(500);
    expect(view.regionCalls.at(-1)).toEqual([]);
  });
});

describe('overlay controller: drags', () => {
  const down = (x: number, y: number, pointerId = 1, button = 0) => ({
    button,
    pointerId,
    clientX: x,
    clientY: y,
  });

  it.each([
    ['a drag that never moved', {}, [], { dx: 0, dy: 0 }],
    [
      'a drag that came back where it started',
      {},
      [
        [480, 100],
        [400, 100],
      ],
      { dx: 0, dy: 0 },
    ],
    ['a drag from a stored offset that never moved', { dx: 5, dy: -3 }, [], { dx: 5, dy: -3 }],
    ['a drag of 80 px right and 60 px down', {}, [[480, 160]], { dx: 10, dy: 10 }],
    ['a drag past the edge', {}, [[1200, 100]], { dx: 100, dy: 0 }],
  ])('%s stores its whole offset when the pointer is let go', async (_case, start, moves, stored) => {
    const initial = 'dx' in start ? { [MARKER_POSITION_PREFIX + BOB]: JSON.stringify(start) } : {};
    const view = started({ stored: initial });
    view.serve(answer(entry(HANDLE)));
    await view.start();
    const grip = handleElement();
    expect(view.controller.startDrag(BOB, down(400, 100), grip)).toBe(true);
    expect([view.controller.draggedMarker, grip.captured.has(1)]).toEqual([BOB, true]);
    for (const [x, y] of moves) view.controller.moveDrag(down(x, y));
    view.controller.endDrag({ pointerId: 1 });
    expect(JSON.parse(view.storage.items.get(MARKER_POSITION_PREFIX + BOB) ?? 'null')).toEqual(stored);
    expect([view.controller.draggedMarker, grip.captured.size]).toEqual([null, 0]);
  });

  it.each([
    ['with the secondary button', () => down(400, 100, 1, 2), { width: 800, height: 600 }],
    ['on a canvas without size', () => down(400, 100), { width: 0, height: 600 }],
  ])('does not start %s', async (_case, pointer, canvas) => {
    const view = started();
    view.serve(answer(entry(HANDLE)));
    await view.start();
    Object.assign(view.canvas, canvas);
    expect(view.controller.startDrag(BOB, pointer(), handleElement())).toBe(false);
    expect(view.controller.draggedMarker).toBeNull();
  });

  it('ignores a second pointer during a drag', async () => {
    const view = started();
    view.serve(answer(entry(HANDLE)));
    await view.start();
    view.controller.startDrag(BOB, down(400, 100), handleElement());
    const hero = markerKey('winamax', 'Nice', 'Hero');
    expect(view.controller.startDrag(hero, down(400, 500, 2), handleElement())).toBe(false);
    view.controller.moveDrag(down(480, 100, 2));
    view.controller.endDrag({ pointerId: 2 });
    expect(view.controller.draggedMarker).toBe(BOB);
    expect(view.controller.offsetOf(BOB)).toBeUndefined();
  });

  it.each([
    ['the table goes away', (view: Overlay) => view.serve(answer(entry(7))), null],
    [
      'the dragged player leaves',
      (view: Overlay) => view.serve(answer(entry(HANDLE, { players: [] }))),
      null,
    ],
    ['the view stops', (view: Overlay) => view.controller.stop(), null],
  ])('a drag given up when %s keeps its offset in memory and stores nothing', async (_case, act) => {
    const view = started();
    view.serve(answer(entry(HANDLE)));
    await view.start();
    view.consultBob();
    const grip = handleElement();
    view.controller.startDrag(BOB, down(400, 100), grip);
    expect(view.controller.consultation.consulted).toBeNull();
    view.controller.moveDrag(down(480, 100));
    act(view);
    await view.clock.advance(500);
    expect([view.controller.draggedMarker, grip.captured.size, view.storage.items.size]).toEqual([
      null,
      0,
      0,
    ]);
    expect(view.controller.offsetOf(BOB)).toEqual({ dx: 10, dy: 0 });
  });
});

describe('overlay controller: render observations', () => {
  const shownAt = async (view: Overlay, text: string) => {
    view.serve(text);
    await view.clock.advance(500);
    view.frames.frame();
    view.frames.frame();
    return view.clock.now();
  };
  const received = (view: Overlay) =>
    view.observations.map(({ counter_revision: counter, received_at_utc: at }) => [counter, at]);
  const iso = (ms: number) => new Date(ms).toISOString();

  it('sends one per shown state, none for repeats, with the time the state was first received', async () => {
    const view = started();
    await view.start();
    const first = await shownAt(view, answer(entry(HANDLE)));
    await view.clock.advance(2000);
    const second = await shownAt(view, answer(entry(HANDLE, { counter_revision: 5 })));
    await shownAt(view, answer(entry(7)));
    await shownAt(view, answer(entry(HANDLE, { counter_revision: 5 })));
    const third = await shownAt(view, answer(entry(HANDLE)));
    expect(received(view)).toEqual([
      [4, iso(first)],
      [5, iso(second)],
      // back after going away: the time of its first reception
      [5, iso(second)],
      // back after another state: the time of its own return
      [4, iso(third)],
    ]);
  });

  it('sends nothing for a state replaced before its second frame', async () => {
    const view = started();
    await view.start();
    view.serve(answer(entry(HANDLE)));
    await view.clock.advance(500);
    view.frames.frame();
    await shownAt(view, answer(entry(HANDLE, { counter_revision: 5 })));
    expect(received(view).map(([counter]) => counter)).toEqual([5]);
  });
});
