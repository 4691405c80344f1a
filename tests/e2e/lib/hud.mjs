// The real app with the service stand-in over one real table window, its overlay shown: the set-up of the tests
// and figures that work inside an overlay page with the real pointer and keyboard.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:net';

import { launchApp } from './app.mjs';
import { clickAt, inspect, startTable, xdotool } from './tables.mjs';
import { waitFor } from './webdriver.mjs';

// Finds an element of the overlay page: a button by its text or accessible label, or the marker body of a player.
const FIND = `
  const [what, name] = arguments;
  const element = what === 'marker'
    ? document.querySelector('[aria-label="Déplacer le repère de ' + name + '"]')?.parentElement
        .querySelector('.hud-marker-body')
    : [...document.querySelectorAll('button')]
        .find((b) => b.textContent === name || b.getAttribute('aria-label') === name);`;

/** One table of `scenario` is shown in a real window titled `title`; resolves once its overlay is on screen. */
export async function launchOverTable({ title, tableIdentifier, scenario }) {
  const table = await startTable(title, 60, 60, 800, 600);
  let app;
  try {
    app = await launchApp({ scenario });
    const page = (script, ...args) => app.session.execute(script, ...args);
    // the HUD is shown only for rooms whose seats the user confirmed
    await page(`localStorage.setItem('overlay-calibrated-winamax', 'yes'); location.reload();`);
    const main = (await app.session.windowHandles())[0];
    const handle = await waitFor(
      async () => (await app.session.windowHandles()).find((candidate) => candidate !== main),
      { what: 'the overlay window', timeout: 30_000 },
    );
    await app.session.switchTo(handle);
    const overlay = await waitFor(
      () => {
        const [found] = xdotool('search', '--name', `^Velarin — ${tableIdentifier}$`)
          .split('\n')
          .filter(Boolean)
          .map(Number);
        return found && inspect(found).viewable && found;
      },
      { what: 'the overlay shown' },
    );
    xdotool('windowactivate', '--sync', table.xid);

    /** Moves the real pointer onto an element of the overlay page and clicks it, or only hovers it. */
    async function pointAt(what, name, { click = true } = {}) {
      const box = await waitFor(
        () =>
          page(
            `${FIND}
             if (!element) return null;
             const r = element.getBoundingClientRect();
             return [r.x + r.width / 2, r.y + r.height / 2, devicePixelRatio || 1];`,
            what,
            name,
          ),
        { what: `${what} ${name}` },
      );
      const origin = inspect(overlay);
      const [x, y] = [origin.x + Math.round(box[0] * box[2]), origin.y + Math.round(box[1] * box[2])];
      if (click) clickAt(x, y);
      else xdotool('mousemove', x, y);
    }

    return {
      app,
      table,
      overlay,
      page,
      pointAt,
      async close() {
        const service = app.processTree().find((p) => p.name.startsWith('velarin-hud-ser'));
        await app.close();
        await table.stop();
        if (service) await processEnded(service.pid);
        await portBindable(8100);
      },
    };
  } catch (error) {
    await app?.close();
    await table.stop();
    throw error;
  }
}

// The stand-in ends a moment after the app, once its input is closed, and holds its port until then.
function processEnded(pid) {
  const ended = () => {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      return stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z');
    } catch {
      return true;
    }
  };
  return waitFor(ended, { timeout: 15_000, what: 'the service stand-in to end' });
}

// The stand-in's closed connections linger in TIME-WAIT on its port for up to a minute, and a server that does
// not share the port (the stub of the next test) cannot bind it until they are gone.
function portBindable(port) {
  const bind = () =>
    new Promise((resolve) => {
      const server = createServer();
      server.once('error', () => resolve(false));
      server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
    });
  return waitFor(bind, { timeout: 90_000, interval: 500, what: `port ${port} to be free` });
}

/** Hovers the player's marker and turns its panel to the key actions and note page. */
export async function openNotes(hud, name) {
  await hud.pointAt('marker', name, { click: false });
  await waitFor(() => hud.page(`return !!document.querySelector('.hud-hover-panel')`), { what: 'the panel' });
  if (await hud.page(`return !document.querySelector('.hud-note-read, .hud-note-editor')`)) {
    await hud.pointAt('button', 'Voir les actions clés et la note');
  }
  await waitFor(() => hud.page(`return !!document.querySelector('.hud-note-read, .hud-note-editor')`), {
    what: 'the note page',
  });
}

const ROOM_BOX = '.alignment-choice input';

/** Resolves once the main view lists the rooms whose seats the user can confirm. */
export async function waitForRoomChoice(app) {
  await waitFor(() => app.session.execute(`return !!document.querySelector('${ROOM_BOX}')`), {
    what: 'the main view',
  });
}

/** Ticks the first room's box in the main view, as the user confirming its seats; the HUD shows from then on. */
export async function confirmFirstRoom(app) {
  await waitForRoomChoice(app);
  const boxes = await app.session.call('POST', '/elements', { using: 'css selector', value: ROOM_BOX });
  await app.session.click(Object.values(boxes[0])[0]);
}

/**
 * Resolves once the main view's overlay manager has run `passes` whole passes from now. Each pass asks the service
 * for the window matches once and passes never overlap, so the request after a pass proves that pass ended: a
 * check that nothing appeared is then a check on what the manager decided, not on how long we waited.
 */
export async function overlayPassesRun(app, passes = 2) {
  const count = () => app.session.execute('return window.windowMatchRequests');
  await app.session.execute(`
    if (window.windowMatchRequests === undefined) {
      window.windowMatchRequests = 0;
      const original = window.fetch;
      window.fetch = (resource, init) => {
        if (String(resource).endsWith('/window-matches')) window.windowMatchRequests++;
        return original(resource, init);
      };
    }`);
  const start = await count();
  await waitFor(async () => (await count()) > start + passes, { what: `${passes} overlay passes` });
}
