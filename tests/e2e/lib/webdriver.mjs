// A small W3C WebDriver client for WebKitWebDriver (Node 20, no dependencies).
//
//   const driver = await startDriver({ env });             // one WebKitWebDriver on a free loopback port
//   const session = await driver.newSession(binary, args);  // launches `binary` as the browser and drives it
//   const session = await driver.attachSession();           // with startDriver({ target }): drives a running one
//   await session.execute('return document.title');        // also executeAsync, url, windowHandles, switchTo,
//   await session.end(); await driver.stop();               // switchToFrame, find, click, text, screenshot
//
// The environment given to startDriver reaches the launched app (and, through it, the service it starts).
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls check() until it returns a truthy value; throws with `what` when the time is up.
export async function waitFor(check, { timeout = 10_000, interval = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(`${method} ${path} -> ${status}: ${value?.error ?? ''} ${value?.message ?? JSON.stringify(value)}`);
    this.value = value;
  }
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json().catch(() => ({}));
  if (!response.ok) throw new WebDriverError(method, path, response.status, answer.value);
  return answer.value;
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
    this.path = `/session/${id}`;
  }
  call(method, path, body) {
    return request(this.base, method, this.path + path, body);
  }
  execute(script, ...args) {
    return this.call('POST', '/execute/sync', { script, args });
  }
  // The script's last argument is the callback that ends it.
  executeAsync(script, ...args) {
    return this.call('POST', '/execute/async', { script, args });
  }
  url() {
    return this.call('GET', '/url');
  }
  windowHandles() {
    return this.call('GET', '/window/handles');
  }
  switchTo(handle) {
    return this.call('POST', '/window', { handle });
  }
  // Scripts then run in the page's frame of that index (document order), or in the top-level page for null.
  switchToFrame(index) {
    return this.call('POST', '/frame', { id: index });
  }
  setScriptTimeout(ms) {
    return this.call('POST', '/timeouts', { script: ms });
  }
  async find(css) {
    const element = await this.call('POST', '/element', { using: 'css selector', value: css });
    return Object.values(element)[0];
  }
  click(element) {
    return this.call('POST', `/element/${element}/click`, {});
  }
  text(element) {
    return this.call('GET', `/element/${element}/text`);
  }
  async screenshot() {
    return Buffer.from(await this.call('GET', '/screenshot'), 'base64');
  }
  // Ends the session; the driver then closes the app if it still runs.
  async end() {
    await request(this.base, 'DELETE', this.path).catch(() => {});
  }
}

// target: the inspector server address ("host:port") of a browser that already runs, to drive it.
export async function startDriver({ env = process.env, target } = {}) {
  const port = await freePort();
  const options = [`--port=${port}`, ...(target ? [`--target=${target}`] : [])];
  const child = spawn('WebKitWebDriver', options, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.on('data', (chunk) => (log += chunk));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const base = `http://127.0.0.1:${port}`;
  await waitFor(
    async () => {
      if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended: ${log}`);
      return fetch(`${base}/status`)
        .then((r) => r.ok)
        .catch(() => false);
    },
    { what: 'WebKitWebDriver' },
  );
  return {
    base,
    log: () => log,
    async newSession(binary, args = []) {
      const value = await request(base, 'POST', '/session', {
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
      });
      return new Session(base, value.sessionId);
    },
    // With a target: drives the browser that already runs there.
    async attachSession() {
      const value = await request(base, 'POST', '/session', { capabilities: { alwaysMatch: {} } });
      return new Session(base, value.sessionId);
    },
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}
