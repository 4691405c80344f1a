// The real app under Xvfb, driven by WebKitWebDriver: page from the app scheme, bridge, supervisor, end rules.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchApp } from './lib/app.mjs';
import { waitFor } from './lib/webdriver.mjs';

const portInUse =
  'Le port local 8100 est déjà utilisé. Fermez l’autre instance ou le service de développement, puis relancez l’application.';

const status = async (app) => (await app.invoke('desktop_backend_status')).value;

describe('main page and bridge', () => {
  let app;
  before(async () => {
    app = await launchApp({ stub: { readyAfterMs: 1500, http: true } });
  });
  after(() => app.close());

  test('loads from the app scheme with the content security policy on every response', async () => {
    assert.equal(await app.session.url(), 'velarin://localhost/index.html');
    const responses = await app.session.executeAsync(`
      const done = arguments[0];
      const scripts = [...document.scripts].map((s) => new URL(s.src).pathname);
      Promise.all(['/index.html', scripts[0], '/missing.json'].map((path) => fetch(path).then((r) => ({
        path, status: r.status, type: r.headers.get('content-type'), csp: r.headers.get('content-security-policy') }))))
        .then(done, (e) => done(String(e)));`);
    assert.equal(responses.length, 3, JSON.stringify(responses));
    for (const response of responses) assert.match(response.csp ?? '', /default-src 'self'/, response.path);
    assert.deepEqual(
      responses.map((r) => r.status),
      [200, 200, 404],
    );
    assert.match(responses[0].csp, /connect-src [^;]*http:\/\/127\.0\.0\.1:8100 http:\/\/localhost:8100/);
    assert.match(responses[1].type, /^text\/javascript/);
  });

  test('backend status answers starting, then ready once the service says so', async () => {
    const first = await status(app);
    assert.ok(['starting', 'ready'].includes(first.state), JSON.stringify(first));
    await waitFor(async () => (await status(app)).state === 'ready', { what: 'ready' });
  });

  test('the service answers on connect-src, any other origin is blocked', async () => {
    const outcome = await app.session.executeAsync(`
      const done = arguments[0];
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      const health = fetch('http://127.0.0.1:8100/health').then((r) => r.json()).then((j) => j.service, (e) => 'ERR ' + e);
      const other = fetch('http://127.0.0.1:8101/x').then(() => 'reached', (e) => 'blocked');
      Promise.all([health, other]).then(([h, o]) => setTimeout(() => done({ h, o, violations }), 100));`);
    assert.equal(outcome.h, 'hud_service');
    assert.equal(outcome.o, 'blocked');
    assert.ok(
      outcome.violations.some((d) => d.startsWith('connect-src')),
      JSON.stringify(outcome.violations),
    );
  });

  test('refusals of the bridge itself reject with a text', async () => {
    assert.deepEqual(await app.invoke('Desktop_backend_status'), {
      ok: false,
      error: 'unknown command `Desktop_backend_status`',
    });
    assert.deepEqual(await app.invoke('desktop_backend_status', [1, 2]), {
      ok: false,
      error: 'invalid arguments for command `desktop_backend_status`: expected a JSON object',
    });
    assert.deepEqual(await app.invoke('desktop_check_update'), {
      ok: false,
      error: 'Les mises à jour sont indisponibles dans cette version.',
    });
    assert.deepEqual(await app.invoke('desktop_update_version'), { ok: true, value: null });
    const raw = await app.post(
      '{"kind":"invoke","command":"desktop_install_update","args":{"version":"1","version":"2"}}',
    );
    assert.deepEqual(raw, {
      ok: false,
      error: 'invalid argument `version` for command `desktop_install_update`: given twice',
    });
    // a NUL character is part of the message, never its end
    for (const text of ['{not json', '{"kind":"invoke","command":"desktop_backend_status"}\u0000{']) {
      const garbage = await app.post(text);
      assert.equal(garbage.ok, false, text);
      assert.match(garbage.error, /^malformed bridge message/);
    }
    // what JSON cannot carry settles the call with a text, at once
    const unsendable = await app.session.executeAsync(`const done = arguments[0];
      const cyclic = {};
      cyclic.self = cyclic;
      const values = [{ n: 1n }, cyclic, { toJSON() { throw new Error('illisible'); } }, { toJSON() { throw 'nu'; } }];
      Promise.all(values.map((args) => window.__VELARIN__.invoke('desktop_backend_status', args)
        .then(() => 'sent', (e) => typeof e + ': ' + e))).then(done);`);
    assert.equal(unsendable.length, 4);
    for (const outcome of unsendable)
      assert.match(outcome, /^string: the arguments cannot be sent as JSON: \S/);
    // the app still answers afterwards
    assert.ok(['starting', 'ready'].includes((await status(app)).state));
  });

  test('window operations by label, under the access rules', async () => {
    const result = await app.session.executeAsync(`
      const done = arguments[0];
      const v = window.__VELARIN__;
      (async () => {
        const out = { inShell: v.inShell, label: v.label, windows: await v.windows(), size: await v.size('main') };
        out.missing = await v.show('overlay-404').catch((e) => e);
        return out;
      })().then(done, (e) => done(String(e)));`);
    assert.equal(result.inShell, true);
    assert.equal(result.label, 'main');
    assert.deepEqual(result.windows, ['main']);
    assert.deepEqual(result.size, { width: 960, height: 640 });
    assert.deepEqual(await app.post(JSON.stringify({ kind: 'window', op: 'hide', label: 'main' })), {
      ok: false,
      error: 'operation `hide` is not allowed for window `main`',
    });
    assert.equal(result.missing, 'window `overlay-404` not found');
  });

  test('frames and page scripts cannot reach the message channel; a frame causes no window operation', async () => {
    const size = () => app.session.execute('return [window.innerWidth, window.innerHeight]');
    const before = await size();
    assert.equal(
      await app.session.execute('return typeof window.webkit?.messageHandlers?.velarin'),
      'undefined',
    );
    const frames = ['about:blank', 'sandboxed', 'sandboxed srcdoc'];
    await app.session.execute(`
      for (const attributes of [{}, { sandbox: 'allow-scripts' }, { sandbox: 'allow-scripts', srcdoc: '<p>cadre</p>' }]) {
        const frame = document.createElement('iframe');
        frame.className = 'foreign-frame';
        for (const [name, value] of Object.entries(attributes)) frame.setAttribute(name, value);
        document.body.append(frame);
      }`);
    await new Promise((r) => setTimeout(r, 500));
    for (const [index, name] of frames.entries()) {
      await app.session.switchToFrame(index);
      let seen;
      try {
        // before, the channel was there in every frame and made the main window 333 x 222
        seen = await app.session.executeAsync(`const done = arguments[0];
          const channel = window.webkit?.messageHandlers?.velarin;
          const out = { bridge: '__VELARIN__' in window, channel: channel !== undefined };
          if (!channel) return done(out);
          setTimeout(() => done({ ...out, answer: 'none' }), 1000);
          channel.postMessage(JSON.stringify({ kind: 'window', op: 'setSize', label: 'main', width: 333, height: 222 }))
            .then((answer) => done({ ...out, answer }), (error) => done({ ...out, answer: 'rejected ' + error }));`);
      } finally {
        await app.session.switchToFrame(null);
      }
      assert.deepEqual(seen, { bridge: false, channel: false }, name);
    }
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(await size(), before);
    // the page's own door still works
    assert.ok(['starting', 'ready'].includes((await status(app)).state));
    await app.session.execute(
      `for (const frame of document.querySelectorAll('.foreign-frame')) frame.remove();`,
    );
  });

  test('events reach the listeners of every window, and unlisten stops them', async () => {
    const got = await app.session.executeAsync(`
      const done = arguments[0];
      const v = window.__VELARIN__;
      (async () => {
        const seen = [];
        const unlisten = await v.listen('hud-consultation-selected', (e) => seen.push(e.payload));
        await v.emit('hud-consultation-selected', { key: 'a' });
        await new Promise((r) => setTimeout(r, 200));
        unlisten();
        await v.emit('hud-consultation-selected', { key: 'b' });
        await new Promise((r) => setTimeout(r, 200));
        return seen;
      })().then(done, (e) => done(String(e)));`);
    assert.deepEqual(got, [{ key: 'a' }]);
  });

  test('zoom shortcuts of the web view are off', async () => {
    const width = () => app.session.execute('return window.innerWidth');
    const before = await width();
    await app.session.execute(`window.__keys = 0; window.__wheels = 0;
      addEventListener('keydown', (e) => { if (e.ctrlKey) window.__keys++; });
      addEventListener('wheel', (e) => { if (e.ctrlKey) window.__wheels++; });`);
    const xdotool = (...args) =>
      new Promise((resolve) => spawn('xdotool', args, { stdio: 'ignore' }).on('exit', resolve));
    await xdotool(
      'search',
      '--onlyvisible',
      '--name',
      '^Velarin$',
      'windowactivate',
      '--sync',
      'mousemove',
      '--window',
      '%1',
      '200',
      '200',
    );
    await xdotool('key', 'ctrl+plus', 'ctrl+equal', 'ctrl+plus');
    await xdotool('keydown', 'ctrl', 'click', '--repeat', '3', '4', 'keyup', 'ctrl');
    await new Promise((r) => setTimeout(r, 300));
    // the shortcuts reached the page, and the page kept its size
    assert.ok((await app.session.execute('return window.__keys')) > 0);
    assert.ok((await app.session.execute('return window.__wheels')) > 0);
    assert.equal(await width(), before);
  });

  test('navigation to another origin is refused and the bridge stays', async () => {
    await app.session.execute(`location.href = 'http://127.0.0.1:8100/health'`);
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await app.session.url(), 'velarin://localhost/index.html');
    assert.equal(await app.session.execute(`return window.open('http://127.0.0.1:8100/') === null`), true);
  });
});

test('a second copy finds the port taken and shows it; the first keeps running', async () => {
  const first = await launchApp({ stub: { readyAfterMs: 0, http: true } });
  try {
    await waitFor(async () => (await status(first)).state === 'ready', { what: 'first ready' });
    const second = await launchApp({ stub: { readyAfterMs: 0, http: true } });
    try {
      assert.deepEqual(await status(second), { state: 'failed', message: portInUse });
      await waitFor(
        async () => (await second.session.execute('return document.body.innerText')).includes(portInUse),
        { what: 'the port message on the page' },
      );
      assert.equal(second.serviceSawEndOfInput(), false);
    } finally {
      await second.close();
    }
    assert.equal((await status(first)).state, 'ready');
  } finally {
    await first.close();
  }
});

test('closing the main window with an overlay open ends the app with 0; the service sees its input end', async () => {
  const app = await launchApp({
    stub: { readyAfterMs: 0, stdout: ['noise on stdout'], stderr: 'service log line\n' },
  });
  const table = spawn('xmessage', ['-title', 'Table E2E', '-geometry', '400x300+50+50', 'table'], {
    stdio: 'ignore',
  });
  try {
    const id = await waitFor(
      () =>
        new Promise((resolve) => {
          const search = spawn('xdotool', ['search', '--name', '^Table E2E$'], {
            stdio: ['ignore', 'pipe', 'ignore'],
          });
          let out = '';
          search.stdout.on('data', (c) => (out += c));
          search.on('exit', () => resolve(out.trim().split('\n').filter(Boolean)[0]));
        }),
      { what: 'the table window' },
    );
    await waitFor(async () => (await status(app)).state === 'ready', { what: 'ready' });
    const badLabel = await app.invoke('create_table_overlay', {
      label: 'overlay-1 bis',
      ownerHandle: Number(id),
      ownerTitle: 'Table E2E',
      title: 'Velarin — Table E2E',
    });
    assert.deepEqual(badLabel, {
      ok: false,
      error: 'a window label must be made only of letters, digits, `-`, `/`, `:` and `_`',
    });
    const created = await app.invoke('create_table_overlay', {
      label: 'overlay-1',
      ownerHandle: Number(id),
      ownerTitle: 'Table E2E',
      title: 'Velarin — Table E2E',
    });
    assert.deepEqual(created, { ok: true, value: null });
    assert.deepEqual(await app.session.execute('return window.__VELARIN__.windows()'), ['main', 'overlay-1']);
    await app.session.execute(`window.__VELARIN__.show('overlay-1')`);
    // the overlay's view is related to the main one: both pages live in one web process
    await waitFor(async () => (await app.session.windowHandles()).length === 2, { what: 'the overlay page' });
    const webProcesses = app.processTree().filter((p) => p.name.startsWith('WebKitWebProces'));
    assert.equal(webProcesses.length, 1, JSON.stringify(app.processTree()));

    await app.session.execute(`window.__VELARIN__.close('main')`).catch(() => {});
    assert.equal(await app.waitForExit(), 0);
    assert.equal(app.serviceSawEndOfInput(), true);
    assert.equal(readFileSync(app.logFile, 'utf8'), 'service log line\n');
  } finally {
    table.kill();
    await app.close();
  }
});

test('local storage survives a restart', async () => {
  const dataHome = mkdtempSync(join(tmpdir(), 'velarin-e2e-data-'));
  const writer = await launchApp({ dataHome });
  await writer.session.execute(`localStorage.setItem('hud-e2e', 'kept')`);
  await writer.close();
  const reader = await launchApp({ dataHome });
  try {
    assert.equal(await reader.session.execute(`return localStorage.getItem('hud-e2e')`), 'kept');
  } finally {
    await reader.close();
    rmSync(dataHome, { recursive: true, force: true });
  }
});
