import { expect, type APIRequestContext, type Page } from '@playwright/test';
import { installFakeShell, shellCalls, type Outcome } from './support/fakeShell';
import { SERVICE, test } from './support/service';

// Two tables with fixed windows: the stand-in matches them whatever is on the display.
const player = (name: string, seat: number, hands = 100) => ({
  player_id: `id-${name}`,
  name,
  seat,
  hands,
  profile: { preflop_category: 'reg', postflop_category: 'passif', profile_confidence: 0.9, metrics: {} },
});
const table = (tableIdentifier: string, handle: number, players: object[]) => ({
  room: 'winamax',
  table_identifier: tableIdentifier,
  executable: 'Winamax.exe',
  format_scope: 'cash_game',
  seat_capacity: 6,
  hero_seat: 1,
  window: { handle, title: `Winamax ${tableIdentifier}`, left: 0, top: 0, width: 800, height: 600 },
  players,
});
const SCENARIO = {
  simulation: { hand_interval_ms: 0 },
  sources: {},
  tables: [
    table('Nice', 4242, [player('Hero', 1), player('Bob', 4), player('Ann', 2)]),
    table('Lyon', 4343, [player('Hero', 1), player('Zoé', 3)]),
  ],
};

const marker = (page: Page, name: string) =>
  page.locator('.hud-marker', { has: page.getByRole('button', { name: `Déplacer le repère de ${name}` }) });
const body = (page: Page, name: string) => marker(page, name).locator('.hud-marker-body');
const handle = (page: Page, name: string) =>
  page.getByRole('button', { name: `Déplacer le repère de ${name}` });
/** The marker's drawn centre, in percent of the canvas. */
async function centre(page: Page, name: string): Promise<[number, number]> {
  const style = (await marker(page, name).getAttribute('style')) ?? '';
  const [, left, top] = /left: ([\d.]+)%; top: ([\d.]+)%/.exec(style) ?? [];
  return [Math.round(Number(left) * 1000) / 1000, Math.round(Number(top) * 1000) / 1000];
}
const panel = (page: Page, name: string) => page.getByRole('region', { name: `Historique de ${name}` });

async function loadScenario(request: APIRequestContext) {
  expect((await request.post(`${SERVICE}/control/reset`)).ok()).toBe(true);
  const loaded = await request.put(`${SERVICE}/control/scenario`, { data: SCENARIO });
  expect(loaded.ok(), await loaded.text()).toBe(true);
}

async function observations(request: APIRequestContext) {
  const answer = await request.get(`${SERVICE}/control/observations`);
  const { observations: stored } = (await answer.json()) as { observations: Record<string, unknown>[] };
  return stored;
}

const regionCalls = async (page: Page) =>
  (await shellCalls(page)).filter(({ command }) => command === 'set_overlay_regions').map(({ args }) => args);

function openOverlay(page: Page, handleNumber: number, regions: Outcome[] = [{ value: null }]) {
  return installFakeShell(page, {
    commands: { set_overlay_regions: regions, overlay_at_cursor: [{ value: true }] },
  }).then(() => page.goto(`/?overlay=${handleNumber}`));
}

test.use({ viewport: { width: 800, height: 600 } });

test.beforeEach(async ({ request }) => {
  await loadScenario(request);
});

test('a page whose table is absent is a transparent, empty, click-through canvas', async ({ page }) => {
  await openOverlay(page, 999);
  const canvas = page.locator('.overlay-canvas');
  await expect(canvas).toHaveAttribute('aria-hidden', 'true');
  await page.waitForTimeout(1200);
  await expect(canvas.locator('*')).toHaveCount(0);
  expect(await regionCalls(page)).toEqual([{ rects: [] }]);
  const backgrounds = await page.evaluate(() =>
    [document.documentElement, document.body].map((element) => getComputedStyle(element).backgroundColor),
  );
  expect(backgrounds).toEqual(['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)']);
});

test('markers sit at their seats; regions are sent once per change and again after a refusal', async ({
  page,
}) => {
  await openOverlay(page, 4242, [
    { value: null },
    { refuse: "Impossible d'appliquer la région native" },
    { value: null },
  ]);
  await expect.poll(() => centre(page, 'Bob')).toEqual([50, 16]);
  expect(await centre(page, 'Hero')).toEqual([50, 84]);
  expect(await centre(page, 'Ann')).toEqual([17.957, 67]);
  await expect(body(page, 'Bob').getByRole('img')).toHaveAccessibleName(/^Bob · Régulier · Passif/);
  await expect.poll(async () => (await regionCalls(page)).length).toBeGreaterThanOrEqual(3);
  await page.waitForTimeout(1200);
  const calls = (await regionCalls(page)) as { rects: { width: number; height: number }[] }[];
  expect(calls[0]).toEqual({ rects: [] });
  // the refused list is sent again, and nothing else is ever sent twice in a row
  expect(calls[2]).toEqual(calls[1]);
  for (let index = 3; index < calls.length; index += 1) expect(calls[index]).not.toEqual(calls[index - 1]);
  const last = calls.at(-1)!.rects;
  expect(last).toHaveLength(6);
  // handles are 16 px wide, widened to whole pixels
  expect(last.filter(({ width, height }) => width <= 17 && height <= 17)).toHaveLength(3);
  await page.waitForTimeout(800);
  expect(await regionCalls(page)).toHaveLength(calls.length);
});

test('while its table stays the same the page keeps polling but measures and sends nothing', async ({
  page,
}) => {
  await page.addInitScript(() => {
    const counts = { measures: 0, polls: 0 };
    Object.assign(window, { idleCounts: counts });
    // called below with the element as `this`
    // eslint-disable-next-line @typescript-eslint/unbound-method
    const measure = Element.prototype.getBoundingClientRect;
    Element.prototype.getBoundingClientRect = function (this: Element) {
      counts.measures += 1;
      return measure.call(this);
    };
    const realFetch = window.fetch.bind(window);
    window.fetch = (input, init) => {
      if (String(input instanceof Request ? input.url : input).endsWith('/window-matches')) counts.polls += 1;
      return realFetch(input, init);
    };
  });
  const counts = () =>
    page.evaluate(() => ({
      ...(window as unknown as { idleCounts: { measures: number; polls: number } }).idleCounts,
    }));
  await openOverlay(page, 4242);
  await expect(marker(page, 'Bob')).toBeVisible();
  await page.waitForTimeout(1000);
  const [before, sent] = [await counts(), (await regionCalls(page)).length];
  await page.waitForTimeout(2000);
  const after = await counts();
  expect(after.polls - before.polls).toBeGreaterThanOrEqual(3);
  expect(after.measures).toBe(before.measures);
  expect(await regionCalls(page)).toHaveLength(sent);
});

test('a marker follows a real pointer drag, drawn inside the canvas, with its whole offset stored', async ({
  page,
}) => {
  await openOverlay(page, 4242);
  const grip = handle(page, 'Bob');
  const box = (await grip.boundingBox())!;
  const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];

  await page.mouse.move(x, y);
  await page.mouse.down({ button: 'right' });
  await page.mouse.move(x + 100, y, { steps: 4 });
  await page.mouse.up({ button: 'right' });
  expect(await centre(page, 'Bob')).toEqual([50, 16]);

  await page.mouse.move(x, y);
  await page.mouse.down();
  await expect(grip).toHaveClass(/is-dragging/);
  await page.mouse.move(x + 352, y + 60, { steps: 10 });
  await expect.poll(() => centre(page, 'Bob')).toEqual([93, 26]);
  await page.mouse.up();
  await expect(grip).not.toHaveClass(/is-dragging/);
  const key = 'hud-marker-position-v2:["winamax","Nice","Bob"]';
  const stored = async () =>
    JSON.parse((await page.evaluate((name) => localStorage.getItem(name), key)) ?? 'null') as unknown;
  expect(await stored()).toEqual({ dx: 44, dy: 10 });

  // back inside: the marker moves only once the offset is within range again
  const moved = (await grip.boundingBox())!;
  const [mx, my] = [moved.x + moved.width / 2, moved.y + moved.height / 2];
  await page.mouse.move(mx, my);
  await page.mouse.down();
  await page.mouse.move(mx - 4, my, { steps: 2 });
  await expect.poll(() => centre(page, 'Bob')).toEqual([93, 26]);
  await page.mouse.move(mx - 80, my, { steps: 4 });
  await expect.poll(() => centre(page, 'Bob')).toEqual([84, 26]);
  await page.mouse.up();
  expect(await stored()).toEqual({ dx: 34, dy: 10 });

  await page.reload();
  await expect.poll(() => centre(page, 'Bob')).toEqual([84, 26]);
});

test('a panel opens on hover and closes 80 ms after the pointer left, unless it came back', async ({
  page,
}) => {
  await page.clock.install();
  await openOverlay(page, 4242);
  await expect(marker(page, 'Bob')).toBeVisible();
  await page.clock.pauseAt(Date.now() + 60_000);
  await body(page, 'Bob').hover();
  await expect(panel(page, 'Bob')).toBeVisible();
  await expect(marker(page, 'Bob')).toHaveClass(/is-consulted/);

  await page.mouse.move(400, 300);
  await page.clock.runFor(79);
  await expect(panel(page, 'Bob')).toBeVisible();
  await body(page, 'Bob').hover();
  await page.clock.runFor(300);
  await expect(panel(page, 'Bob')).toBeVisible();

  // onto the panel: it stays; off it: it closes
  const panelBox = (await panel(page, 'Bob').boundingBox())!;
  await page.mouse.move(panelBox.x + panelBox.width / 2, panelBox.y + panelBox.height / 2, { steps: 5 });
  await page.clock.runFor(300);
  await expect(panel(page, 'Bob')).toBeVisible();
  await page.mouse.move(5, 5);
  await page.clock.runFor(80);
  await expect(panel(page, 'Bob')).toHaveCount(0);

  // the page shown comes back within 3 s, and the handle closes the panel at once
  await body(page, 'Bob').hover();
  await page.getByRole('button', { name: 'Voir les actions clés et la note' }).click();
  await page.mouse.move(5, 5);
  await page.clock.runFor(2000);
  await body(page, 'Bob').hover();
  await expect(page.getByRole('button', { name: 'Revenir aux statistiques' })).toBeVisible();
  await handle(page, 'Bob').hover();
  await expect(panel(page, 'Bob')).toHaveCount(0);
});

test('a panel lies beside its marker inside the window and is part of the regions', async ({ page }) => {
  await openOverlay(page, 4242);
  await body(page, 'Bob').hover();
  const [bodyBox, panelBox] = [await body(page, 'Bob').boundingBox(), await panel(page, 'Bob').boundingBox()];
  expect(panelBox!.x).toBeCloseTo(bodyBox!.x + bodyBox!.width, 0);
  expect(panelBox!.y).toBeCloseTo(Math.max(8, bodyBox!.y), 0);
  await expect
    .poll(async () => {
      const calls = (await regionCalls(page)) as { rects: { x: number; width: number }[] }[];
      return calls.at(-1)?.rects.some(({ x, width }) => x === Math.floor(panelBox!.x) && width >= 300);
    })
    .toBe(true);
});

test('consulting a player in one overlay closes the panel of another', async ({ context }) => {
  const [first, second] = [await context.newPage(), await context.newPage()];
  await openOverlay(first, 4242);
  await openOverlay(second, 4343);
  await body(first, 'Bob').hover();
  await expect(panel(first, 'Bob')).toBeVisible();
  await body(second, 'Zoé').hover();
  await expect(panel(second, 'Zoé')).toBeVisible();
  await expect(panel(first, 'Bob')).toHaveCount(0);
  // an old selection changes nothing
  await first.evaluate(() => window.__VELARIN__!.emit('hud-consultation-selected', { context: 'x', at: 1 }));
  await expect(panel(second, 'Zoé')).toBeVisible();
});

test.describe('render observations', () => {
  const endHand = async (request: APIRequestContext) =>
    (await (
      await request.post(`${SERVICE}/control/hands`, { data: { room: 'winamax', table_identifier: 'Nice' } })
    ).json()) as { counter_revision: unknown };
  const nice = async (request: APIRequestContext) =>
    (await observations(request)).filter(({ table_identifier: name }) => name === 'Nice');

  test('one per shown state, none for a state replaced before its second frame', async ({
    page,
    request,
  }) => {
    await page.addInitScript(() => {
      // frames can be held back, as on a busy compositor
      const held = new Map<number, FrameRequestCallback>();
      const real = {
        request: window.requestAnimationFrame.bind(window),
        cancel: window.cancelAnimationFrame.bind(window),
      };
      let next = -1;
      const frames = {
        hold: false,
        release() {
          frames.hold = false;
          const callbacks = [...held.values()];
          held.clear();
          for (const callback of callbacks) real.request(callback);
        },
      };
      Object.assign(window, { heldFrames: frames });
      window.requestAnimationFrame = (callback) => {
        if (!frames.hold) return real.request(callback);
        held.set(next, callback);
        return next--;
      };
      window.cancelAnimationFrame = (id) => (id < 0 ? void held.delete(id) : real.cancel(id));
    });
    await openOverlay(page, 4242);
    await expect.poll(async () => (await nice(request)).length).toBe(1);
    await page.waitForTimeout(1200);
    expect(await nice(request)).toHaveLength(1);

    const { counter_revision: second } = await endHand(request);
    await expect
      .poll(async () => (await nice(request)).map(({ counter_revision: c }) => c))
      .toEqual([(await nice(request))[0].counter_revision, second]);

    const count = marker(page, 'Bob').locator('.hud-count');
    await page.evaluate(
      () => ((window as unknown as { heldFrames: { hold: boolean } }).heldFrames.hold = true),
    );
    await endHand(request);
    await expect(count).toHaveText('102 mains');
    const { counter_revision: fourth } = await endHand(request);
    await expect(count).toHaveText('103 mains');
    await page.evaluate(() =>
      (window as unknown as { heldFrames: { release(): void } }).heldFrames.release(),
    );
    await expect.poll(async () => (await nice(request)).length).toBe(3);
    await page.waitForTimeout(600);
    const stored = await nice(request);
    expect(stored.map(({ counter_revision: c }) => c).at(-1)).toEqual(fourth);
    expect(stored).toHaveLength(3);
    const last = stored[2];
    expect(last).toMatchObject({ room: 'winamax', window_handle: 4242, signal: 'double_animation_frame' });
    expect(String(last.received_at_utc)).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(Date.parse(String(last.applied_at_utc))).toBeGreaterThanOrEqual(
      Date.parse(String(last.received_at_utc)),
    );
  });

  test('outside the shell the overlay draws but sends nothing', async ({ page, request }) => {
    await page.goto('/?overlay=4242');
    await expect(marker(page, 'Bob')).toBeVisible();
    await page.waitForTimeout(1200);
    expect(await nice(request)).toHaveLength(0);
  });
});
