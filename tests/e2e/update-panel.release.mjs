// The update panel end to end: the app of an updater build made by `make release`, installed in an updatable
// layout, finds and installs a release from an HTTPS server on loopback through its own panel. Run by
// scripts/suites/45-update-e2e.sh, which makes the release, the certificate authority and the trust store:
//   VELARIN_UPDATE_RELEASE    the release folder (the archive, latest.json)
//   VELARIN_UPDATE_PKI        server.pem and server.key for 127.0.0.1, from an authority the system store trusts
//   VELARIN_RELEASE_KEY_FILE  the release key, for the artifact that is signed but no archive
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
import { waitFor } from './lib/webdriver.mjs';

const releaseFolder = process.env.VELARIN_UPDATE_RELEASE;
const pki = process.env.VELARIN_UPDATE_PKI;
const release = JSON.parse(readFileSync(join(releaseFolder, 'latest.json'), 'utf8'));
const artifact = release.platforms['linux-x86_64'];
const archive = join(releaseFolder, basename(new URL(artifact.url).pathname));
const origin = new URL(artifact.url).origin;
const newer = '0.2.0';

const texts = {
  offered: 'Une mise à jour est disponible. Terminez vos opérations avant de l’installer.',
  installed: 'Installation de la mise à jour…',
  failed: 'La mise à jour n’a pas pu être installée. Relancez la vérification.',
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

// A file that is signed with the release key but is no archive.
function signedNonArchive(folder) {
  const file = join(folder, 'not-an-archive.tar.gz');
  writeFileSync(file, 'Velarin '.repeat(4096));
  const signature = execFileSync(process.env.VELARIN_RELEASE_TOOL, ['sign', file], {
    encoding: 'utf8',
  }).trim();
  return { file, signature, size: lstatSync(file).size };
}

describe('the update panel of an installed updater build', () => {
  const work = mkdtempSync(join(tmpdir(), 'velarin-update-e2e-'));
  const root = join(work, 'installation');
  const running = join(root, `velarin-${release.version}`);
  const expected = join(work, 'expected');
  const broken = signedNonArchive(work);
  // what the server answers for the manifest; the artifacts it serves by name
  let manifest = null;
  const files = { [basename(archive)]: archive, [basename(broken.file)]: broken.file };
  let server;
  let app;

  const servicePid = () =>
    app.processTree().find((p) => p.exe === join(running, 'desktop-service', 'velarin-hud-service'))?.pid;
  const backendReady = async () =>
    (await app.invoke('desktop_backend_status')).value?.state === 'ready' && servicePid();
  const panel = () =>
    app.session.execute(`const panel = document.querySelector('.desktop-updates');
      if (!panel) return null;
      const [check, install] = panel.querySelectorAll('button');
      return { check: check.textContent, checkEnabled: !check.disabled, install: install.textContent,
               installShown: !install.hidden, installEnabled: !install.disabled,
               status: panel.querySelector('[role=status]').textContent };`);
  const panelShows = (status) =>
    waitFor(async () => ((await panel())?.status === status ? panel() : null), {
      timeout: 60_000,
      what: `the panel to show "${status}"`,
    });
  const press = async (index) =>
    app.session.click(await app.session.find(`.desktop-updates button:nth-of-type(${index})`));
  const offer = (version, file, signature, size) => {
    manifest = {
      ...release,
      version,
      platforms: { 'linux-x86_64': { url: `${origin}/${basename(file)}`, signature, size } },
    };
  };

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
    unpack(archive, running);
    symlinkSync(basename(running), join(root, 'current'));
    unpack(archive, expected);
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
    await waitFor(backendReady, { timeout: 20_000, what: 'the service to be ready' });
  });
  after(async () => {
    await app?.close();
    server?.close();
    rmSync(work, { recursive: true, force: true });
  });

  test('shows the running version and finds nothing newer than itself', async () => {
    assert.deepEqual(await panelShows(`Version ${release.version}`), {
      check: 'Vérifier les mises à jour',
      checkEnabled: true,
      install: '',
      installShown: false,
      installEnabled: true,
      status: `Version ${release.version}`,
    });
    manifest = release;
    await press(1);
    const shown = await panelShows(`La version ${release.version} est à jour.`);
    assert.equal(shown.installShown, false);
  });

  test('a signed artifact that is no archive fails after the service stopped, which starts again', async () => {
    offer(newer, broken.file, broken.signature, broken.size);
    await press(1);
    assert.equal((await panelShows(texts.offered)).install, `Installer la version ${newer}`);
    const before = servicePid();
    const watch = watchInstall(before);
    await press(2);
    const shown = await panelShows(texts.failed);
    watch.stop();
    assert.deepEqual(
      [shown.installShown, shown.checkEnabled, shown.installEnabled],
      [false, true, true],
      JSON.stringify(shown),
    );
    assert.notEqual(watch.seen.serviceEndedAt, null, 'the service never stopped');
    assert.equal(readlinkSync(join(root, 'current')), basename(running));
    assert.deepEqual(
      readdirSync(root)
        .filter((name) => name !== '.updates')
        .sort(),
      ['current', basename(running)],
    );
    const after = await waitFor(backendReady, { timeout: 20_000, what: 'the service to be ready again' });
    assert.notEqual(after, before);
  });

  test('the release installs: the tree is switched to exactly its files and the service runs again', async () => {
    offer(newer, archive, artifact.signature, artifact.size);
    await press(1);
    await panelShows(texts.offered);
    const before = servicePid();
    const watch = watchInstall(before);
    await press(2);
    const shown = await panelShows(texts.installed);
    watch.stop();
    assert.deepEqual([shown.checkEnabled, shown.installShown, shown.installEnabled], [false, true, false]);
    assert.equal(readlinkSync(join(root, 'current')), `velarin-${newer}`);
    assert.deepEqual(treeOf(join(root, `velarin-${newer}`)), treeOf(expected));
    assert.ok(!existsSync(join(root, '.updates', `velarin-${newer}.tar.gz`)), 'the download was left behind');
    // the service ended before the switch and runs again, from the tree this process started from
    const { serviceEndedAt, switchedAt } = watch.seen;
    assert.ok(serviceEndedAt !== null && serviceEndedAt <= switchedAt, JSON.stringify(watch.seen));
    const after = await waitFor(backendReady, { timeout: 20_000, what: 'the service to be ready again' });
    assert.notEqual(after, before);
  });
});
