// Launches the real Velarin executable under WebKitWebDriver, from a private copy of its folder, with a stub
// service and a private data folder, so no test depends on what is installed in the build's desktop-service.
//
//   import { launchApp } from './lib/app.mjs';
//   const app = await launchApp({ stub: { readyAfterMs: 0, http: true } });
//   await app.invoke('desktop_backend_status');      // the page's own bridge call
//   await app.session.execute('return location.href');
//   await app.close();                                 // or app.exitCode() after the app ended itself
//
// Options: stub (stub-service.cjs options; omit for no service at all), scenario (runs the built service
// stand-in with this scenario instead of a stub), control (with scenario: the stand-in also serves its control
// routes), dataHome (reuse a data folder), env (extra environment for the app), binary (default $VELARIN_BINARY
// or velarin in $VELARIN_BUILD_DIR, the build folder of the preset in use).
// Everything runs on the display of $DISPLAY; run it under `scripts/with-display.sh --isolated`.
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  realpathSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { startDriver, waitFor } from './webdriver.mjs';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const defaultBinary =
  process.env.VELARIN_BINARY ??
  resolve(repoRoot, process.env.VELARIN_BUILD_DIR ?? (process.env.CI ? 'build-ci' : 'build'), 'velarin');

export function installStubService(serviceFolder, options) {
  mkdirSync(serviceFolder, { recursive: true });
  const program = join(serviceFolder, 'velarin-hud-service');
  copyFileSync(join(dirname(fileURLToPath(import.meta.url)), 'stub-service.cjs'), program);
  chmodSync(program, 0o755);
  writeFileSync(join(serviceFolder, 'stub.json'), JSON.stringify(options));
}

// Every process on the machine: { pid, ppid, exe, name }.
export function processTable() {
  const table = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      let exe = '';
      try {
        exe = readlinkSync(`/proc/${entry}/exe`);
      } catch {
        // a kernel thread, or a process that just ended
      }
      table.push({
        pid: Number(entry),
        ppid,
        exe,
        name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')),
      });
    } catch {
      // ended meanwhile
    }
  }
  return table;
}

export function installServiceStandIn(
  serviceFolder,
  scenario,
  binary = defaultBinary,
  { control = false } = {},
) {
  const program = join(serviceFolder, 'velarin-hud-service');
  // with its control routes, the app starts a wrapper that adds the flag
  const standIn = control ? join(serviceFolder, 'velarin-hud-service-stand-in') : program;
  copyFileSync(join(dirname(binary), 'desktop-service', 'velarin-hud-service'), standIn);
  chmodSync(standIn, 0o755);
  writeFileSync(join(serviceFolder, 'demo-scenario.json'), JSON.stringify(scenario));
  if (control) {
    writeFileSync(program, '#!/bin/sh\nexec "$(dirname "$0")/velarin-hud-service-stand-in" --control\n');
    chmodSync(program, 0o755);
  }
}

export async function launchApp({
  stub,
  scenario,
  control,
  dataHome,
  env = {},
  binary = defaultBinary,
} = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'velarin-e2e-'));
  const data = dataHome ?? join(folder, 'data');
  const serviceFolder = join(folder, 'desktop-service');
  mkdirSync(serviceFolder);
  if (stub) installStubService(serviceFolder, stub);
  if (scenario) installServiceStandIn(serviceFolder, scenario, binary, { control });
  // The app finds its service beside its own executable, so it runs from a copy in the private folder.
  copyFileSync(binary, join(folder, 'velarin'));
  chmodSync(join(folder, 'velarin'), 0o755);
  return driveApp({ folder, executable: join(folder, 'velarin'), dataHome: data, serviceFolder, env });
}

// Launches an installed app as it is, e.g. an installation's current/velarin, with a private data folder.
export async function launchInstalled({ executable, env = {} }) {
  const folder = mkdtempSync(join(tmpdir(), 'velarin-e2e-'));
  return driveApp({
    folder,
    executable,
    dataHome: join(folder, 'data'),
    serviceFolder: join(dirname(realpathSync(executable)), 'desktop-service'),
    env,
  });
}

// Starts `executable` under WebKitWebDriver through a wrapper in `folder` that keeps its exit code and its start
// time (milliseconds since the epoch); `folder` goes when the app is closed.
async function driveApp({ folder, executable, dataHome: data, serviceFolder, env }) {
  const wrapper = join(folder, 'velarin-under-test');
  writeFileSync(
    wrapper,
    `#!/bin/sh\ncd "$(dirname "$0")"\ndate +%s%3N > started-at\n'${executable}' "$@"\necho $? > exit-code\n`,
  );
  chmodSync(wrapper, 0o755);
  const shellExe = realpathSync(executable);

  const driver = await startDriver({ env: { ...process.env, XDG_DATA_HOME: data, ...env } });
  let session;
  try {
    session = await driver.newSession(wrapper);
  } catch (error) {
    await driver.stop();
    throw error;
  }
  const app = {
    folder,
    dataHome: data,
    serviceFolder,
    logFile: join(data, 'Velarin', 'hud', 'desktop-backend.log'),
    driver,
    session,
    startedAt: () => Number(readFileSync(join(folder, 'started-at'), 'utf8')),
    // The page's own bridge: resolves with { ok, value } or { ok: false, error }.
    async invoke(command, args) {
      return session.executeAsync(
        `const [command, args, done] = arguments;
         window.__VELARIN__.invoke(command, args).then((value) => done({ ok: true, value }),
                                                       (error) => done({ ok: false, error }));`,
        command,
        args,
      );
    },
    // Sends a raw text through the bridge's relay, as a script of the page could, under an id of its own.
    async post(text) {
      return session.executeAsync(
        `const [text, done] = arguments;
         const id = String(1e9 + Math.floor(Math.random() * 1e9));
         document.addEventListener('velarin-bridge-answer', function answered(event) {
           if (!String(event.detail).startsWith(id + ' ')) return;
           document.removeEventListener('velarin-bridge-answer', answered);
           done(JSON.parse(event.detail.slice(id.length + 1)));
         });
         document.dispatchEvent(new CustomEvent('velarin-bridge-request', { detail: id + ' ' + text }));`,
        text,
      );
    },
    async waitForPage() {
      await waitFor(
        () =>
          session
            .execute(`return document.readyState === 'complete' && !!window.__VELARIN__`)
            .catch(() => false),
        { what: 'the main page' },
      );
    },
    // The shell's process and all its descendants (web processes, service), shell first.
    processTree() {
      const table = processTable();
      const shell = table.find((p) => p.exe === shellExe);
      if (!shell) return [];
      const tree = [shell];
      for (let i = 0; i < tree.length; i++) for (const p of table) if (p.ppid === tree[i].pid) tree.push(p);
      return tree;
    },
    serviceSawEndOfInput: () => existsSync(join(serviceFolder, 'stdin-ended')),
    // The app's exit code once it has ended by itself (null while it runs).
    exitCode() {
      const file = join(folder, 'exit-code');
      return existsSync(file) ? Number(readFileSync(file, 'utf8')) : null;
    },
    async waitForExit(timeout = 15_000) {
      return waitFor(() => app.exitCode() !== null && { code: app.exitCode() }, {
        timeout,
        what: 'the app to end',
      }).then((r) => r.code);
    },
    async close() {
      await session.end();
      await driver.stop();
      // the driver ends the app, which stops its service before it ends; two dozen windows take a while on a
      // loaded machine
      await waitFor(() => app.exitCode() !== null, { timeout: 30_000, what: 'the app to end' }).catch(
        () => {},
      );
      // an app that did not end may still be writing there: retry rather than leave the folder behind
      rmSync(folder, { recursive: true, force: true, maxRetries: 5 });
    },
  };
  await app.waitForPage();
  return app;
}
