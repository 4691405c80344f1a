// The update panel end to end: the app of an updater build made by `make release`, installed in an updatable
// layout, refuses an old release offered as newer, survives a new version that cannot start, then installs a
// real newer release from an HTTPS server on loopback through its own panel and becomes that version. Run by
// scripts/suites/45-update-e2e.sh, which makes both releases, the certificate authority and the trust store:
//   VELARIN_UPDATE_INSTALLED  the release folder of the installed version (its archive, latest.json)
//   VELARIN_UPDATE_RELEASE    the release folder of the newer version (its archive, latest.json)
//   VELARIN_UPDATE_PKI        server.pem and server.key for 127.0.0.1, from an authority the system store trusts
//   VELARIN_RELEASE_KEY_FILE  the release key, for a signed release whose program cannot start
//   VELARIN_RELEASE_TOOL      the release tool
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  existsSync,
  lstatSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchInstalled, processTable } from './lib/app.mjs';
import { startDriver, waitFor } from './lib/webdriver.mjs';

const pki = process.env.VELARIN_UPDATE_PKI;
const readRelease = (folder) => {
  const manifest = JSON.parse(readFileSync(join(folder, 'latest.json'), 'utf8'));
  const entry = manifest.platforms['linux-x86_64'];
  return { manifest, entry, archive: join(folder, basename(new URL(entry.url).pathname)) };
};
const installed = readRelease(process.env.VELARIN_UPDATE_INSTALLED);
const newer = readRelease(process.env.VELARIN_UPDATE_RELEASE);
const origin = new URL(newer.entry.url).origin;
const [oldVersion, newVersion] = [installed.manifest.version, newer.manifest.version];

const texts = {
  offered: 'Une mise à jour est disponible. Terminez vos opérations avant de l’installer.',
  checkFailed: 'La recherche de mises à jour a échoué. Réessayez plus tard.',
  cannotStart: `La nouvelle version n’a pas pu démarrer. Velarin reste en version ${oldVersion}.`,
};

// relative path -> kind, mode and content digest (or link target) of everything under the folder
function treeOf(folder) {
  const tree = {};
  const walk = (relative) => {
    for (const name of readdirSync(join(folder, relative))) {
      const path = join(relative, name);
      const stat = lstatSync(join(folder, path));
      if (stat.isDirectory()) {
        tree[path] = `dir ${(stat.mode & 0o7777).toString(8)}`;
        walk(path);
      } else if (stat.isSymbolicLink()) {
        tree[path] = `link ${readlinkSync(join(folder, path))}`;
      } else {
        const digest = createHash('sha256')
          .update(readFileSync(join(folder, path)))
          .digest('hex');
        tree[path] = `file ${(stat.mode & 0o7777).toString(8)} ${digest}`;
      }
    }
  };
  walk('');
  return tree;
}

function unpack(file, folder) {
  mkdirSync(folder, { recursive: true });
  execFileSync('tar', ['-xzf', file, '-C', folder]);
}

// A release of the newer version, signed with the release key, whose program cannot start.
function signedBrokenRelease(folder) {
  const tree = join(folder, 'broken-tree');
  mkdirSync(join(tree, 'desktop-service'), { recursive: true });
  writeFileSync(join(tree, 'velarin'), '#!/bin/sh\nexit 1\n', { mode: 0o755 });
  writeFileSync(join(tree, 'desktop-service', 'velarin-hud-service'), '#!/bin/sh\n', { mode: 0o755 });
  const file = join(folder, 'broken.tar.gz');
  execFileSync('tar', ['-czf', file, '-C', tree, '.']);
  const entry = JSON.parse(
    execFileSync(
      process.env.VELARIN_RELEASE_TOOL,
      ['entry', newVersion, 'linux-x86_64', file, `${origin}/${basename(file)}`],
      { encoding: 'utf8' },
    ),
  );
  return { file, entry };
}

describe('the update panel of an installed updater build', () => {
  const work = mkdtempSync(join(tmpdir(), 'velarin-update-e2e-'));
  const root = join(work, 'installation');
  const running = join(root, `velarin-${oldVersion}`);
  const expected = join(work, 'expected');
  const broken = signedBrokenRelease(work);
  // what the server answers for the manifest; the artifacts it serves by name
  let manifest = null;
  const files = {
    [basename(installed.archive)]: installed.archive,
    [basename(newer.archive)]: newer.archive,
    [basename(broken.file)]: broken.file,
  };
  let server;
  let app;
  let appPid;
  let attached = null;

  const serviceOf = (tree) =>
    processTable().find((p) => p.exe === join(tree, 'desktop-service', 'velarin-hud-service'))?.pid;
  const servicePid = () => serviceOf(running);
  const backendReady = async () =>
    (await app.invoke('desktop_backend_status')).value?.state === 'ready' && servicePid();
  const panelOf = (session) =>
    session.execute(`const panel = document.querySelector('.desktop-updates');
      if (!panel) return null;
      const [check, install] = panel.querySelectorAll('button');
      return { check: check.textContent, checkEnabled: !check.disabled, install: install.textContent,
               installShown: !install.hidden, installEnabled: !install.disabled,
               status: panel.querySelector('[role=status]').textContent };`);
  const panelShows = (status, session = app.session) =>
    waitFor(
      async () => ((await panelOf(session).catch(() => null))?.status === status ? panelOf(session) : null),
      { timeout: 60_000, what: `the panel to show "${status}"` },
    );
  const press = async (index) =>
    app.session.click(await app.session.find(`.desktop-updates button:nth-of-type(${index})`));
  const offer = (version, entry) => {
    manifest = { ...newer.manifest, version, platforms: { 'linux-x86_64': entry } };
  };
  const entries = () =>
    readdirSync(root)
      .filter((name) => name !== '.updates')
      .sort();

  // While an install runs: when the service that ran before it ended and when `current` changed.
  function watchInstall(servicePidBefore) {
    const seen = { serviceEndedAt: null, switchedAt: null };
    const timer = setInterval(() => {
      const now = performance.now();
      if (seen.serviceEndedAt === null && !processTable().some((p) => p.pid === servicePidBefore)) {
        seen.serviceEndedAt = now;
      }
      if (seen.switchedAt === null && readlinkSync(join(root, 'current')) !== basename(running)) {
        seen.switchedAt = now;
      }
    }, 5);
    return { seen, stop: () => clearInterval(timer) };
  }

  before(async () => {
    unpack(installed.archive, running);
    symlinkSync(basename(running), join(root, 'current'));
    unpack(newer.archive, expected);
    server = createServer(
      { key: readFileSync(join(pki, 'server.key')), cert: readFileSync(join(pki, 'server.pem')) },
      (request, response) => {
        if (request.url === '/latest.json' && manifest) {
          response.setHeader('Content-Type', 'application/json');
          response.end(JSON.stringify(manifest));
        } else if (files[request.url.slice(1)]) {
          response.setHeader('Content-Type', 'application/gzip');
          response.end(readFileSync(files[request.url.slice(1)]));
        } else {
          response.statusCode = 404;
          response.end();
        }
      },
    );
    await new Promise((resolve) => server.listen(Number(new URL(origin).port), '127.0.0.1', resolve));
    app = await launchInstalled({ executable: join(root, 'current', 'velarin') });
    appPid = app.processTree()[0].pid;
    await waitFor(backendReady, { timeout: 20_000, what: 'the service to be ready' });
  });
  after(async () => {
    await attached?.session.end().catch(() => {});
    await attached?.driver.stop();
    // the new version runs outside the first driver's reach: end it and what it started first, or the first
    // app's end would be waited for in vain
    for (const p of processTable()) if (p.exe.startsWith(root)) process.kill(p.pid, 'SIGTERM');
    await waitFor(() => !processTable().some((p) => p.exe.startsWith(root)), {
      timeout: 15_000,
      what: 'the installed versions to end',
    }).catch(() => {});
    await app?.close();
    server?.close();
    rmSync(work, { recursive: true, force: true });
  });

  test('shows the running version and finds nothing newer than itself', async () => {
    assert.deepEqual(await panelShows(`Version ${oldVersion}`), {
      check: 'Vérifier les mises à jour',
      checkEnabled: true,
      install: '',
      installShown: false,
      installEnabled: true,
      status: `Version ${oldVersion}`,
    });
    manifest = installed.manifest;
    await press(1);
    const shown = await panelShows(`La version ${oldVersion} est à jour.`);
    assert.equal(shown.installShown, false);
  });

  test('the installed release offered as newer is refused by the check: nothing stops', async () => {
    const before = servicePid();
    offer(newVersion, installed.entry);
    await press(1);
    const shown = await panelShows(texts.checkFailed);
    assert.equal(shown.installShown, false);
    assert.equal(servicePid(), before);
    assert.deepEqual(entries(), ['current', basename(running)]);
    assert.ok(!existsSync(join(root, '.updates', `velarin-${newVersion}.tar.gz`)));
  });

  test('a signed release that cannot start: the panel says so and the running version goes on', async () => {
    offer(newVersion, broken.entry);
    await press(1);
    assert.equal((await panelShows(texts.offered)).install, `Installer la version ${newVersion}`);
    const before = servicePid();
    const watch = watchInstall(before);
    await press(2);
    const shown = await panelShows(texts.cannotStart);
    watch.stop();
    assert.deepEqual(
      [shown.installShown, shown.checkEnabled, shown.installEnabled],
      [false, true, true],
      JSON.stringify(shown),
    );
    assert.notEqual(watch.seen.serviceEndedAt, null, 'the service never stopped');
    assert.equal(watch.seen.switchedAt, null, '`current` changed');
    assert.deepEqual(entries(), ['current', basename(running)]);
    const after = await waitFor(backendReady, { timeout: 20_000, what: 'the service to be ready again' });
    assert.notEqual(after, before);
    assert.equal(readlinkSync(`/proc/${appPid}/exe`), join(running, 'velarin'));
  });

  test('the release installs, then the new version runs in place of the old one with its own panel', async () => {
    offer(newVersion, newer.entry);
    await press(1);
    await panelShows(texts.offered);
    const before = servicePid();
    const watch = watchInstall(before);
    await press(2);
    const newTree = join(root, `velarin-${newVersion}`);
    // the same process goes on as the new program, which starts its own service
    await waitFor(
      () => {
        try {
          return readlinkSync(`/proc/${appPid}/exe`) === join(newTree, 'velarin') && serviceOf(newTree);
        } catch {
          return false;
        }
      },
      { timeout: 60_000, what: 'the new version and its service to run' },
    );
    watch.stop();
    assert.equal(readlinkSync(join(root, 'current')), basename(newTree));
    assert.deepEqual(treeOf(newTree), treeOf(expected));
    // the previous tree stays for a rollback; the download is gone
    assert.deepEqual(entries(), ['current', basename(running), basename(newTree)]);
    assert.ok(!existsSync(join(root, '.updates', `velarin-${newVersion}.tar.gz`)), 'the download was left');
    const { serviceEndedAt, switchedAt } = watch.seen;
    assert.ok(serviceEndedAt !== null && serviceEndedAt <= switchedAt, JSON.stringify(watch.seen));
    assert.equal(servicePid(), undefined, 'the old service still runs');

    // the new version's own page, reached through the inspector server it inherited from the first driver
    const address = readFileSync(`/proc/${appPid}/environ`, 'utf8')
      .split('\0')
      .find((entry) => entry.startsWith('WEBKIT_INSPECTOR_SERVER='))
      .slice('WEBKIT_INSPECTOR_SERVER='.length);
    const driver = await startDriver({ target: address });
    attached = { driver, session: null };
    attached.session = await waitFor(() => driver.attachSession().catch(() => null), {
      timeout: 20_000,
      what: 'a session with the new version',
    });
    const shown = await panelShows(`Version ${newVersion}`, attached.session);
    assert.equal(shown.checkEnabled, true);
  });
});
