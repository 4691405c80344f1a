// Overlay windows in the real app under Xvfb + openbox (and the other window managers, without a compositor):
// creation over a real table window, hit regions that let clicks through and show the table at their rounded
// corners, editing mode and the window at the cursor. Needs xdotool and the overlay_table_window
// program of the native build.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchApp } from './lib/app.mjs';
import {
  TABLE_COLOUR,
  activeWindow,
  clickAt,
  directlyAbove,
  inShape,
  inspect,
  keyboardWindow,
  screenPixel,
  startTable,
  xdotool,
} from './lib/tables.mjs';
import { waitFor } from './lib/webdriver.mjs';

const tableTitle = 'NL Hold’em — Étoile 6-max';
const overlayTitle = 'Velarin — Étoile';

function overlayXid(title) {
  const found = xdotool('search', '--name', `^${title}$`).split('\n').filter(Boolean).map(Number);
  assert.equal(found.length, 1, `one window named ${title}, found ${found.length}`);
  return found[0];
}

describe('overlay windows over a real table window', async () => {
  let app;
  let table;
  let mainHandle;
  let overlayHandle;
  const label = () => `overlay-${table.xid}`;

  // Runs a command from the overlay's own page, then comes back to the main window.
  async function fromOverlay(command, args) {
    await app.session.switchTo(overlayHandle);
    try {
      return await app.invoke(command, args);
    } finally {
      await app.session.switchTo(mainHandle);
    }
  }

  before(async () => {
    table = await startTable(tableTitle, 100, 100, 700, 500);
    app = await launchApp();
    mainHandle = (await app.session.windowHandles())[0];
  });
  after(async () => {
    await app?.close();
    await table?.stop();
  });

  test('the table window is checked before anything is created', async () => {
    const cases = [
      [{ ownerTitle: tableTitle.toUpperCase() }, 'La fenêtre de table a changé'],
      [{ ownerTitle: `${tableTitle} ` }, 'La fenêtre de table a changé'],
      [{ ownerHandle: 0 }, 'Handle de table invalide'],
      [{ ownerHandle: -3 }, 'Handle de table invalide'],
      [{ ownerTitle: '' }, 'Handle de table invalide'],
      // past the 32 bits of an X window id: not the table whose id it would be cut to
      [{ ownerHandle: 2 ** 32 + table.xid }, "La fenêtre de table n'est plus visible"],
      [{ label: 'Overlay-1' }, 'Overlay déjà présent ou nom invalide'],
    ];
    for (const [change, error] of cases) {
      const request = {
        label: label(),
        ownerHandle: table.xid,
        ownerTitle: tableTitle,
        title: overlayTitle,
        ...change,
      };
      assert.deepEqual(
        await app.invoke('create_table_overlay', request),
        { ok: false, error },
        JSON.stringify(change),
      );
    }
    const spaced = await app.invoke('create_table_overlay', {
      label: 'overlay-1 2',
      ownerHandle: table.xid,
      ownerTitle: tableTitle,
      title: overlayTitle,
    });
    assert.equal(spaced.ok, false);
    assert.notEqual(spaced.error, 'Overlay déjà présent ou nom invalide');
    assert.deepEqual(await app.session.executeAsync('window.__VELARIN__.windows().then(arguments[0])'), [
      'main',
    ]);
  });

  test('the overlay is created hidden, owned by the table, with an empty region', async () => {
    const request = {
      label: label(),
      ownerHandle: table.xid,
      ownerTitle: tableTitle,
      title: overlayTitle,
    };
    assert.deepEqual(await app.invoke('create_table_overlay', request), {
      ok: true,
      value: null,
    });
    const overlay = inspect(overlayXid(overlayTitle));
    assert.equal(overlay.viewable, false);
    assert.equal(overlay.owner, table.xid);
    assert.deepEqual([overlay.bounding, overlay.input], [[], []]);

    assert.deepEqual(await app.invoke('create_table_overlay', request), {
      ok: false,
      error: 'Overlay déjà présent ou nom invalide',
    });

    await waitFor(async () => (await app.session.windowHandles()).length === 2, {
      what: "the overlay's page",
    });
    overlayHandle = (await app.session.windowHandles()).find((handle) => handle !== mainHandle);
    await app.session.switchTo(overlayHandle);
    assert.equal(await app.session.url(), `velarin://localhost/index.html?overlay=${table.xid}`);
    await app.session.switchTo(mainHandle);
  });

  test('the overlay commands refuse the main window', async () => {
    const refused = { ok: false, error: 'Fenêtre HUD attendue' };
    assert.deepEqual(await app.invoke('set_overlay_regions', { rects: [] }), refused);
    assert.deepEqual(await app.invoke('set_overlay_editing', { editing: false }), refused);
    assert.deepEqual(await app.invoke('overlay_at_cursor', {}), refused);
  });

  test('clicks inside the region reach the page, clicks outside reach the table, focus stays on the table', async () => {
    const where = inspect(table.xid);
    const shown = await app.session.executeAsync(
      `const [label, x, y, done] = arguments;
       const shell = window.__VELARIN__;
       shell.setPosition(label, x, y).then(() => shell.setSize(label, 600, 400)).then(() => shell.show(label))
         .then(() => done('shown'), (error) => done(String(error)));`,
      label(),
      where.x,
      where.y,
    );
    assert.equal(shown, 'shown');
    const xid = overlayXid(overlayTitle);
    await waitFor(() => inspect(xid).viewable, { what: 'the overlay shown' });
    assert.equal(inspect(xid).acceptsInput, false, 'shown without being focusable');
    assert.notEqual(activeWindow(), xid, 'shown without being activated');
    const hints = inspect(xid);
    assert.deepEqual(
      [hints.listed, hints.urgent, hints.demandsAttention],
      [false, false, false],
      'in no taskbar or pager, never demanding attention',
    );
    await waitFor(() => directlyAbove(xid, table.xid), { what: 'the overlay directly above its table' });
    // the page sends its own first (empty) region as it mounts: ours must come after it
    await app.session.switchTo(overlayHandle);
    await waitFor(() => app.session.execute("return !!document.querySelector('.overlay-canvas')"), {
      what: 'the overlay page mounted',
    });
    await app.session.switchTo(mainHandle);

    const rects = [{ x: 20, y: 30, width: 100, height: 60 }, [60, 60, 100, 60]];
    assert.deepEqual(await fromOverlay('set_overlay_regions', { rects }), {
      ok: true,
      value: null,
    });
    const overlay = await waitFor(
      () => {
        const state = inspect(xid);
        return state.bounding.length > 0 && state;
      },
      { what: 'the shape' },
    );
    assert.deepEqual(overlay.bounding, overlay.input);
    const area = overlay.bounding.reduce((sum, [, , w, h]) => sum + w * h, 0);
    assert.equal(area, 100 * 60 * 2 - 60 * 30);

    await app.session.switchTo(overlayHandle);
    await app.session.execute(
      `window.__pageClicks = [];
       document.addEventListener('mousedown', (e) => window.__pageClicks.push([e.clientX, e.clientY]), true);`,
    );
    await app.session.switchTo(mainHandle);
    xdotool('windowactivate', '--sync', table.xid);
    await waitFor(() => activeWindow() === table.xid, {
      what: 'the table active',
    });

    clickAt(overlay.x + 40, overlay.y + 50);
    clickAt(overlay.x + 400, overlay.y + 300);
    // X delivers each click to one window only: once both have landed, neither can land again elsewhere
    await waitFor(() => table.clicks.length > 0, { what: 'the click on the table' });
    await app.session.switchTo(overlayHandle);
    const pageClicks = await waitFor(
      async () => {
        const clicks = await app.session.execute('return window.__pageClicks');
        return clicks.length > 0 && clicks;
      },
      { what: 'the click on the page' },
    );
    await app.session.switchTo(mainHandle);
    assert.equal(pageClicks.length, 1, JSON.stringify(pageClicks));
    assert.equal(table.clicks.length, 1, JSON.stringify(table.clicks));
    assert.deepEqual(table.clicks[0], [overlay.x + 400 - where.x, overlay.y + 300 - where.y]);
    assert.equal(activeWindow(), table.xid);
    assert.equal(keyboardWindow(), table.xid, 'a click on the overlay leaves the keyboard to the table');
  });

  test('a list the command refuses leaves the region as it was', async () => {
    const xid = overlayXid(overlayTitle);
    const before = inspect(xid).bounding;
    for (const rects of [Array(257).fill([0, 0, 5, 5]), [[2 ** 31 - 8, 0, 10, 10]], [[0, 0, 0, 10]]]) {
      assert.deepEqual(await fromOverlay('set_overlay_regions', { rects }), {
        ok: false,
        error: 'Région interactive invalide',
      });
    }
    const fractional = await fromOverlay('set_overlay_regions', {
      rects: [[10.5, 0, 10, 10]],
    });
    assert.equal(fractional.ok, false);
    assert.deepEqual(inspect(xid).bounding, before);
  });

  test('overlay_at_cursor is true over a rectangle and false elsewhere', async () => {
    const overlay = inspect(overlayXid(overlayTitle));
    for (const [dx, dy, expected] of [
      [40, 50, true],
      [150, 110, true],
      [400, 300, false],
      [10, 10, false],
    ]) {
      const [x, y] = [overlay.x + dx, overlay.y + dy];
      xdotool('mousemove', x, y);
      await waitFor(() => xdotool('getmouselocation', '--shell').startsWith(`X=${x}\nY=${y}\n`), {
        what: 'the pointer at the spot',
      });
      assert.deepEqual(
        await fromOverlay('overlay_at_cursor', {}),
        { ok: true, value: expected },
        `${dx},${dy}`,
      );
    }
  });

  test('editing on then off hands the foreground back to the table', async () => {
    const xid = overlayXid(overlayTitle);
    assert.deepEqual(await fromOverlay('set_overlay_editing', { editing: true }), { ok: true, value: null });
    await waitFor(() => keyboardWindow() === xid, { what: 'the keyboard on the overlay' });
    assert.equal(inspect(xid).acceptsInput, true);
    assert.notEqual(activeWindow(), xid, 'never taken for the active window');
    assert.deepEqual(await fromOverlay('set_overlay_editing', { editing: false }), { ok: true, value: null });
    await waitFor(() => keyboardWindow() === table.xid, {
      what: 'the keyboard back on the table',
    });
    assert.equal(activeWindow(), table.xid);
    assert.equal(inspect(xid).acceptsInput, false);
  });

  test('a rounded rectangle shows the table at its cut corners, and the pointer still takes all of it', async () => {
    const xid = overlayXid(overlayTitle);
    const rects = [{ x: 20, y: 30, width: 100, height: 60, radius: 10 }];
    assert.deepEqual(await fromOverlay('set_overlay_regions', { rects }), { ok: true, value: null });
    const overlay = await waitFor(
      () => {
        const state = inspect(xid);
        return state.input.length === 1 && state;
      },
      { what: 'the new shapes' },
    );
    assert.deepEqual(overlay.input, [[20, 30, 100, 60]]);
    for (const [x, y] of [
      [20, 30],
      [119, 30],
      [20, 89],
      [119, 89],
      [22, 31],
    ]) {
      assert.equal(inShape(overlay.bounding, x, y), false, `${x},${y} cut from what is drawn`);
      // without a compositor, a corner drawn by the overlay would show its transparent pixels black
      assert.equal(screenPixel(overlay.x + x, overlay.y + y), TABLE_COLOUR, `the table at ${x},${y}`);
    }
    for (const [x, y] of [
      [30, 30],
      [20, 40],
      [70, 60],
    ])
      assert.equal(inShape(overlay.bounding, x, y), true, `${x},${y} drawn`);
  });

  const minimises = !process.env.VELARIN_WINDOW_MANAGER?.startsWith('i3');
  test(
    'minimising the table hides the overlay, restoring it brings it back',
    {
      skip: !minimises && 'i3 minimises nothing',
    },
    async () => {
      const xid = overlayXid(overlayTitle);
      xdotool('windowminimize', table.xid);
      await waitFor(() => !inspect(xid).viewable, { what: 'the overlay hidden' });
      xdotool('windowactivate', table.xid);
      await waitFor(() => inspect(table.xid).viewable, {
        what: 'the table restored',
      });
      await waitFor(() => inspect(xid).viewable, { what: 'the overlay back' });
    },
  );

  test('the overlay stays directly above its table, under any window that covers it, even re-created', async () => {
    const xid = overlayXid(overlayTitle);
    const cover = await startTable('Bloc-notes', 300, 250, 500, 400);
    try {
      await waitFor(() => inspect(cover.xid).stackIndex > inspect(table.xid).stackIndex, {
        what: 'the other window over the table',
      });
      await waitFor(() => directlyAbove(xid, table.xid), { what: 'the overlay directly above its table' });
      assert.ok(
        inspect(cover.xid).stackIndex > inspect(xid).stackIndex,
        'the other window covers the overlay',
      );

      xdotool('windowactivate', '--sync', table.xid);
      await waitFor(() => inspect(table.xid).stackIndex > inspect(cover.xid).stackIndex, {
        what: 'the table raised',
      });
      await waitFor(() => directlyAbove(xid, table.xid), { what: 'the overlay following its table up' });

      xdotool('windowactivate', '--sync', cover.xid);
      await waitFor(() => inspect(cover.xid).stackIndex > inspect(table.xid).stackIndex, {
        what: 'the other window raised',
      });
      await waitFor(() => directlyAbove(xid, table.xid), { what: 'the overlay staying with its table' });

      // closed and created again while the other window covers the table, as the overlay manager does
      const again = await app.session.executeAsync(
        `const [label, request, x, y, done] = arguments;
         const shell = window.__VELARIN__;
         shell.close(label)
           .then(() => new Promise((resolve) => setTimeout(resolve, 300)))
           .then(() => shell.invoke('create_table_overlay', request))
           .then(() => shell.setPosition(label, x, y)).then(() => shell.setSize(label, 600, 400))
           .then(() => shell.show(label))
           .then(() => done('shown'), (error) => done(String(error)));`,
        label(),
        { label: label(), ownerHandle: table.xid, ownerTitle: tableTitle, title: overlayTitle },
        inspect(table.xid).x,
        inspect(table.xid).y,
      );
      assert.equal(again, 'shown');
      const recreated = await waitFor(
        () => {
          const found = overlayXid(overlayTitle);
          return found !== xid && inspect(found).viewable && found;
        },
        { what: 'the new overlay shown' },
      );
      await waitFor(() => directlyAbove(recreated, table.xid), {
        what: 'the new overlay directly above its table',
      });
      assert.ok(inspect(cover.xid).stackIndex > inspect(recreated).stackIndex, 'under the other window');
      assert.ok(inspect(cover.xid).stackIndex > inspect(table.xid).stackIndex, 'the table was not raised');
      assert.equal(activeWindow(), cover.xid, 'nothing took the active window from the other window');
    } finally {
      await cover.stop();
    }
    // the overlay's page went with its window: find the new one
    await waitFor(async () => (await app.session.windowHandles()).length === 2, {
      what: "the new overlay's page",
    });
    overlayHandle = (await app.session.windowHandles()).find((handle) => handle !== mainHandle);
    await app.session.switchTo(overlayHandle);
    await waitFor(() => app.session.execute("return !!document.querySelector('.overlay-canvas')"), {
      what: 'the new overlay page mounted',
    });
    await app.session.switchTo(mainHandle);
    xdotool('windowactivate', '--sync', table.xid);
  });

  test('a label that is not numbered gets regions but not editing', async () => {
    const request = {
      label: 'overlay-abc',
      ownerHandle: table.xid,
      ownerTitle: tableTitle,
      title: 'Velarin — abc',
    };
    assert.deepEqual(await app.invoke('create_table_overlay', request), {
      ok: true,
      value: null,
    });
    await waitFor(async () => (await app.session.windowHandles()).length === 3, { what: 'the second page' });
    const handles = await app.session.windowHandles();
    let abcHandle;
    for (const handle of handles.filter((h) => h !== mainHandle && h !== overlayHandle)) abcHandle = handle;
    await app.session.switchTo(abcHandle);
    try {
      assert.deepEqual(await app.invoke('set_overlay_regions', { rects: [[0, 0, 5, 5]] }), {
        ok: true,
        value: null,
      });
      assert.deepEqual(await app.invoke('set_overlay_editing', { editing: true }), {
        ok: false,
        error: 'Fenêtre HUD attendue',
      });
    } finally {
      await app.session.switchTo(mainHandle);
    }
  });
});
