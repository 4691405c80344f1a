// The HUD in the real app under Xvfb + openbox: our stand-in service matches real table windows by title, the
// main view opens one overlay per table of a confirmed room, and real pointer events (xdotool) reach markers,
// panels and the tables beneath. Needs xdotool and the overlay_table_window program of the native build.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchApp } from './lib/app.mjs';
import { confirmFirstRoom, overlayPassesRun, waitForRoomChoice } from './lib/hud.mjs';
import {
  TABLE_COLOUR,
  activeWindow,
  clickAt,
  configureRequests,
  inShape,
  inspect,
  screenPixel,
  startTable,
  xdotool,
} from './lib/tables.mjs';
import { sleep, waitFor } from './lib/webdriver.mjs';

const player = (name, seat) => ({
  player_id: `id-${name}`,
  name,
  seat,
  hands: 120,
  profile: null,
});
const scenarioTable = (room, tableIdentifier, title) => ({
  room,
  table_identifier: tableIdentifier,
  table_name: tableIdentifier,
  executable: room === 'winamax' ? 'Winamax.exe' : 'PokerStars.exe',
  format_scope: 'cash_game',
  seat_capacity: 6,
  hero_seat: 1,
  window: { title, left: 0, top: 0, width: 10, height: 10 },
  players: [player('Hero', 1), player('Bob', 4), player('Ann', 2)],
});
const SCENARIO = {
  simulation: { hand_interval_ms: 0 },
  sources: {},
  tables: [
    scenarioTable('winamax', 'Nice 05', 'Winamax Nice 05'),
    scenarioTable('winamax', 'Lille 2', 'Winamax Lille 2'),
    scenarioTable('pokerstars', 'Halley', 'PokerStars Halley'),
  ],
};

// xdotool ends with an error when it finds nothing
const overlayXid = (title) => {
  let found = [];
  try {
    found = xdotool('search', '--name', `^${title}$`).split('\n').filter(Boolean).map(Number);
  } catch {
    found = [];
  }
  return found.length === 1 ? found[0] : null;
};
const portFree = (port) =>
  new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(false);
    });
    socket.once('error', () => resolve(true));
  });
const geometry = ({ x, y, width, height }) => ({ x, y, width, height });
const sameGeometry = (a, b) => JSON.stringify(geometry(a)) === JSON.stringify(geometry(b));
// i3 in its tiled mode lays out every window it manages itself, side by side, and ignores requests to move or size
// one: there a table is moved and sized through i3's own commands, and nothing ever covers a table.
const tiled = process.env.VELARIN_WINDOW_MANAGER === 'i3-tiled';
const i3 = (xid, command) => {
  const [answer] = JSON.parse(execFileSync('i3-msg', [`[id=${xid}] ${command}`], { encoding: 'utf8' }));
  assert.ok(answer.success, `i3 ${command}: ${answer.error}`);
};
// Makes the table narrower (i3 tiled: a tenth of the screen less, its height kept).
const shrinkTable = (xid) =>
  tiled ? i3(xid, 'resize shrink width 10 px or 10 ppt') : xdotool('windowsize', xid, 520, 380);
// Moves the table elsewhere (i3 tiled: it swaps places with its left neighbour).
const moveTable = (xid) => (tiled ? i3(xid, 'move left') : xdotool('windowmove', xid, 700, 120));
// Some window managers (i3 floating, mutter) centre the main window, over the tables: it moves to the corner they
// leave free, at a size that keeps it there (mutter pulls a window that does not fit the screen back up, over a
// table).
const moveMainWindowAside = () => {
  if (tiled) return;
  const main = xdotool('search', '--onlyvisible', '--name', '^Velarin$');
  xdotool('windowsize', main, 900, 600);
  xdotool('windowmove', main, 690, 560);
};

describe('the HUD over real table windows', async () => {
  let app;
  let nice;
  let lille;
  let halley;
  let mainHandle;

  // Runs a script in the page of one window, then comes back to the main window.
  async function inWindow(label, script, ...args) {
    const handles = await app.session.windowHandles();
    for (const handle of handles) {
      await app.session.switchTo(handle);
      const found = await app.session.execute('return window.__VELARIN__?.label').catch(() => null);
      if (found === label) {
        try {
          return await app.session.execute(script, ...args);
        } finally {
          await app.session.switchTo(mainHandle);
        }
      }
    }
    await app.session.switchTo(mainHandle);
    throw new Error(
      `no page for ${label} among ${handles.length} (${JSON.stringify(await app.session.executeAsync('window.__VELARIN__.windows().then(arguments[0])'))})`,
    );
  }

  // The screen point of an element of an overlay page (device pixel ratio 1 under Xvfb).
  async function screenPoint(table, selector) {
    const box = await inWindow(
      `overlay-${table.xid}`,
      'const r = document.querySelector(arguments[0])?.getBoundingClientRect(); return r && [r.left, r.top, r.width, r.height];',
      selector,
    );
    assert.ok(box, `${selector} in the overlay of ${table.xid}`);
    const origin = inspect(overlayXid(`Velarin — ${table.name}`));
    return [Math.round(origin.x + box[0] + box[2] / 2), Math.round(origin.y + box[1] + box[3] / 2)];
  }
  const panelShown = (table) =>
    inWindow(`overlay-${table.xid}`, "return document.querySelectorAll('.hud-hover-panel').length");

  before(async () => {
    nice = {
      ...(await startTable('Winamax Nice 05', 40, 60, 640, 460)),
      name: 'Nice 05',
    };
    lille = {
      ...(await startTable('Winamax Lille 2', 720, 60, 600, 440)),
      name: 'Lille 2',
    };
    halley = {
      ...(await startTable('PokerStars Halley', 40, 600, 600, 400)),
      name: 'Halley',
    };
    app = await launchApp({ scenario: SCENARIO });
    await app.waitForPage();
    mainHandle = (await app.session.windowHandles())[0];
    moveMainWindowAside();
  });
  after(async () => {
    await app?.close();
    // the next test files need port 8100: wait for the stand-in to end
    await waitFor(() => portFree(8100), {
      timeout: 15_000,
      what: 'the service to end',
    });
    for (const table of [nice, lille, halley]) await table?.stop();
  });

  test('overlays appear only for a confirmed room, one per table, each exactly over its table', async () => {
    await waitForRoomChoice(app);
    await overlayPassesRun(app);
    assert.equal(overlayXid('Velarin — Nice 05'), null, 'no overlay before the room is confirmed');

    // the user ticks the Winamax box
    await confirmFirstRoom(app);

    for (const table of [nice, lille]) {
      await waitFor(() => overlayXid(`Velarin — ${table.name}`), {
        timeout: 15_000,
        what: `the overlay of ${table.name}`,
      });
      const overlay = overlayXid(`Velarin — ${table.name}`);
      await waitFor(() => inspect(overlay).viewable, {
        what: 'the overlay shown',
      });
      assert.deepEqual(geometry(inspect(overlay)), geometry(inspect(table.xid)));
      assert.equal(inspect(overlay).owner, table.xid);
    }
    await overlayPassesRun(app);
    assert.equal(overlayXid('Velarin — Halley'), null, 'no overlay for the room left off');
    assert.equal((await app.session.windowHandles()).length, 3);
    assert.doesNotMatch(app.driver.log(), /is-controlled-by-automation/);
  });

  test("the overlay page is in the driver's reach and draws one marker per seated player", async () => {
    await waitFor(
      () => inWindow(`overlay-${nice.xid}`, "return document.querySelectorAll('.hud-marker').length === 3"),
      { what: 'the markers' },
    );
    const background = await inWindow(
      `overlay-${nice.xid}`,
      'return getComputedStyle(document.documentElement).backgroundColor',
    );
    assert.equal(background, 'rgba(0, 0, 0, 0)');
    const overlay = overlayXid('Velarin — Nice 05');
    const shape = inspect(overlay);
    assert.ok(shape.input.length >= 3, "the markers' rectangles");
    // a handle is drawn with its rounded corners, whatever composes the screen, and clicked as a whole
    const [left, top, width] = await inWindow(
      `overlay-${nice.xid}`,
      "const r = document.querySelector('.hud-marker-handle').getBoundingClientRect(); return [r.left, r.top, r.width];",
    );
    const corner = [Math.ceil(left + width) - 1, Math.floor(top)];
    assert.equal(inShape(shape.input, ...corner), true, 'the corner takes the pointer');
    assert.equal(inShape(shape.bounding, ...corner), false, 'the corner is not drawn');
    assert.equal(inShape(shape.bounding, Math.round(left + width / 2), Math.round(top + 1)), true);
    assert.equal(
      screenPixel(shape.x + corner[0], shape.y + corner[1]),
      TABLE_COLOUR,
      'the table at the corner',
    );
  });

  test('an overlay whose table stays where it is costs no X request to place it', async () => {
    const overlay = overlayXid('Velarin — Nice 05');
    // the manager places every overlay every 500 ms
    assert.equal(configureRequests(overlay, 1600), 0);
  });

  test('clicks reach the table outside the markers and the page on a marker; the table stays active', async () => {
    xdotool('windowactivate', '--sync', nice.xid);
    await waitFor(() => activeWindow() === nice.xid, { what: 'the table active' });
    const outside = inspect(nice.xid);
    clickAt(outside.x + 30, outside.y + 200);
    await waitFor(() => nice.clicks.length === 1, {
      what: 'the click on the table',
    });
    assert.deepEqual(nice.clicks[0], [30, 200]);

    // the handle: hovering a body opens a panel, which may cover it in a narrow window
    const [x, y] = await screenPoint(nice, '.hud-marker-handle');
    await inWindow(
      `overlay-${nice.xid}`,
      "window.markerClicks = 0; document.addEventListener('pointerdown', (e) => e.target.closest('.hud-marker') && window.markerClicks++, true)",
    );
    clickAt(x, y);
    await waitFor(() => inWindow(`overlay-${nice.xid}`, 'return window.markerClicks === 1'), {
      what: 'the click on the marker',
    });
    assert.equal(nice.clicks.length, 1);
    assert.equal(activeWindow(), nice.xid);
  });

  test("hovering a marker opens its panel; leaving onto the table or another overlay's marker closes it", async () => {
    const [x, y] = await screenPoint(nice, '.hud-marker-body');
    xdotool('mousemove', x, y);
    await waitFor(async () => (await panelShown(nice)) === 1, {
      what: 'the panel',
    });
    await sleep(600); // the shell is asked every 100 ms whether the pointer is still over the overlay
    assert.equal(await panelShown(nice), 1, 'the panel stays while the pointer is on the marker');
    const outside = inspect(nice.xid);
    xdotool('mousemove', outside.x + 20, outside.y + outside.height - 20);
    await waitFor(async () => (await panelShown(nice)) === 0, {
      timeout: 2000,
      what: 'the panel to close',
    });

    xdotool('mousemove', x, y);
    await waitFor(async () => (await panelShown(nice)) === 1, {
      what: 'the panel again',
    });
    const [ox, oy] = await screenPoint(lille, '.hud-marker-body');
    xdotool('mousemove', ox, oy);
    await waitFor(async () => (await panelShown(lille)) === 1, {
      what: "the other overlay's panel",
    });
    assert.equal(await panelShown(nice), 0);
  });

  test('leaving a marker onto its table closes the panel about 80 ms after the pointer leaves', async () => {
    // the page notes when its panel goes; the leave is the moment the pointer is sent onto the table
    await inWindow(
      `overlay-${nice.xid}`,
      `window.panelClosedAt = [];
       let open = false;
       new MutationObserver(() => {
         const now = !!document.querySelector('.hud-hover-panel');
         if (open && !now) window.panelClosedAt.push(Date.now());
         open = now;
       }).observe(document.body, { childList: true, subtree: true });`,
    );
    const [x, y] = await screenPoint(nice, '.hud-marker-body');
    const outside = inspect(nice.xid);
    const delays = [];
    for (let trial = 0; trial < 5; trial++) {
      xdotool('mousemove', x, y);
      await waitFor(async () => (await panelShown(nice)) === 1, {
        what: 'the panel',
      });
      await sleep(300);
      const leftAt = Date.now();
      xdotool('mousemove', outside.x + 20, outside.y + outside.height - 20);
      await waitFor(async () => (await panelShown(nice)) === 0, {
        what: 'the panel to close',
      });
      const closedAt = await inWindow(`overlay-${nice.xid}`, 'return window.panelClosedAt.at(-1)');
      delays.push(closedAt - leftAt);
    }
    // the median absorbs a late timer on a busy machine; a close waiting for the poll or the layout pass does not
    // fit under it
    const median = [...delays].sort((a, b) => a - b)[2];
    assert.ok(median <= 200, `closed ${delays.join(', ')} ms after leaving`);
  });

  test('resizing a table resizes its overlay within one pass, and the markers keep inside it', async () => {
    const overlay = overlayXid('Velarin — Nice 05');
    const before = inspect(overlay);
    const { width: widthBefore } = inspect(nice.xid);
    shrinkTable(nice.xid);
    const table = await waitFor(
      () => {
        const now = inspect(nice.xid);
        return now.width < widthBefore && now;
      },
      { what: 'the table resized' },
    );
    // one pass every 500 ms, with slack for a loaded machine
    await waitFor(() => sameGeometry(inspect(overlay), inspect(nice.xid)), {
      timeout: 2000,
      interval: 20,
      what: 'the overlay to take the new size',
    });
    const inside = (shape) =>
      shape.every(([x, y, w, h]) => x >= 0 && y >= 0 && x + w <= table.width && y + h <= table.height);
    const resized = await waitFor(
      () => {
        const now = inspect(overlay);
        return JSON.stringify(now.input) !== JSON.stringify(before.input) && inside(now.input) && now;
      },
      { timeout: 2000, what: "the markers' rectangles for the new size" },
    );
    assert.ok(resized.input.length >= 3);
    assert.ok(inside(resized.bounding));
  });

  test('an overlay follows its table, comes back when closed from outside, and goes with its table', async () => {
    const lilleOverlay = overlayXid('Velarin — Lille 2');
    const from = inspect(lille.xid);
    moveTable(lille.xid);
    await waitFor(
      () => {
        const now = inspect(lille.xid);
        return now.x !== from.x || now.y !== from.y;
      },
      { what: 'the table moved' },
    );
    await waitFor(() => sameGeometry(inspect(lilleOverlay), inspect(lille.xid)), {
      timeout: 3000,
      what: 'the overlay to follow',
    });

    await app.session.executeAsync(
      'window.__VELARIN__.close(arguments[0]).then(arguments[1])',
      `overlay-${lille.xid}`,
    );
    await waitFor(() => overlayXid('Velarin — Lille 2') && overlayXid('Velarin — Lille 2') !== lilleOverlay, {
      timeout: 5000,
      what: 'the overlay to come back',
    });

    await lille.stop();
    lille = null;
    await waitFor(() => overlayXid('Velarin — Lille 2') === null, {
      timeout: 5000,
      what: 'the overlay to go',
    });
    assert.equal(
      await app.session.execute("return document.querySelector('.hud-error')?.textContent ?? ''"),
      '',
    );
  });

  test('with the service gone the overlays keep their markers and the main view alerts; all recovers when it is back', async () => {
    const service = app.processTree().find((p) => p.name.startsWith('velarin-hud-ser'));
    assert.ok(service, 'the stand-in started by the shell');
    process.kill(service.pid, 'SIGTERM');
    await waitFor(
      async () =>
        /^Fenêtres HUD : /.test(
          await app.session.execute("return document.querySelector('.hud-error')?.textContent ?? ''"),
        ),
      { timeout: 10_000, what: 'the alert' },
    );
    await overlayPassesRun(app);
    assert.ok(overlayXid('Velarin — Nice 05'), 'the overlay stays');
    const markersShown = () =>
      inWindow(`overlay-${nice.xid}`, "return document.querySelectorAll('.hud-marker').length === 3").catch(
        () => false,
      );
    await waitFor(markersShown, { what: 'the markers kept' });

    // the same service comes back on its port, with its data
    const restarted = spawn(join(app.serviceFolder, 'velarin-hud-service'), [], {
      cwd: app.serviceFolder,
      env: { ...process.env, XDG_DATA_HOME: app.dataHome },
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    try {
      await waitFor(
        async () =>
          (await app.session.execute("return document.querySelector('.hud-error')?.textContent ?? ''")) ===
          '',
        { timeout: 15_000, what: 'the alert to clear' },
      );
      await waitFor(markersShown, { what: 'the markers' });
    } finally {
      restarted.stdin.end();
      await new Promise((resolve) =>
        restarted.exitCode !== null ? resolve() : restarted.once('exit', resolve),
      );
    }
  });
});

describe('a dragged marker over a real table', async () => {
  const dataHome = mkdtempSync(join(tmpdir(), 'velarin-hud-data-'));
  let table;
  after(async () => {
    await table?.stop();
    rmSync(dataHome, { recursive: true, force: true });
  });

  // Starts the app on the same data folder; the room is confirmed once, through the main view.
  async function start(confirm) {
    const app = await launchApp({ scenario: SCENARIO, dataHome });
    try {
      await app.waitForPage();
      moveMainWindowAside();
      if (confirm) {
        await confirmFirstRoom(app);
      }
      const overlay = await waitFor(() => overlayXid('Velarin — Nice 05'), {
        timeout: 15_000,
        what: 'the overlay',
      });
      // the overlay's page, found by its label: once the room is confirmed it may come before the main page
      await waitFor(
        async () => {
          for (const handle of await app.session.windowHandles()) {
            await app.session.switchTo(handle);
            const drawn = await app.session
              .execute(
                "return window.__VELARIN__?.label?.startsWith('overlay-') && document.querySelectorAll('.hud-marker').length === 3",
              )
              .catch(() => false);
            if (drawn) return true;
          }
          return false;
        },
        { what: 'the markers' },
      );
      const markerStyle = () =>
        app.session.execute(
          "return [...document.querySelectorAll('.hud-marker')].find((m) => m.querySelector('[aria-label=\"Déplacer le repère de Bob\"]')).getAttribute('style')",
        );
      return { app, overlay, markerStyle };
    } catch (error) {
      await app.close(); // a test left with the app running would never end
      throw error;
    }
  }

  test('keeps its place after the app restarts', async () => {
    table = await startTable('Winamax Nice 05', 40, 60, 640, 460);
    const first = await start(true);
    const before = await first.markerStyle();
    const box = await first.app.session.execute(
      'const r = document.querySelector(\'[aria-label="Déplacer le repère de Bob"]\').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];',
    );
    const origin = inspect(first.overlay);
    const [x, y] = [Math.round(origin.x + box[0]), Math.round(origin.y + box[1])];
    xdotool('mousemove', '--sync', x, y);
    xdotool('mousedown', 1);
    // a hand's pace, so the page sees a drag and not a jump
    for (let step = 1; step <= 8; step++) {
      xdotool('mousemove', '--sync', x + step * 8, y + step * 5);
      await sleep(40);
    }
    xdotool('mouseup', 1);
    const dragged = await waitFor(
      async () => {
        const style = await first.markerStyle();
        return style !== before && style;
      },
      { what: 'the marker moved' },
    );
    const service = first.app.processTree().find((p) => p.name.startsWith('velarin-hud-ser'));
    await first.app.close();
    if (service)
      await waitFor(() => portFree(8100), {
        timeout: 15_000,
        what: 'the service to end',
      });

    const second = await start(false);
    try {
      assert.equal(await second.markerStyle(), dragged);
    } finally {
      await second.app.close();
      await waitFor(() => portFree(8100), {
        timeout: 15_000,
        what: 'the service to end',
      });
    }
  });
});
