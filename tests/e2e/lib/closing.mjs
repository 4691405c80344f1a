// Closing the app as a user does, while a client of the service is slow: the main window closed through the
// window manager (Alt+F4 on the focused window), and a loopback client that sends its request one byte per second.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { connect } from 'node:net';

import { launchApp } from './app.mjs';
import { waitFor } from './webdriver.mjs';

const REQUEST = 'GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n';

// A client of 127.0.0.1:<port> that sends one byte of its request per second; reconnects when it is cut off.
export async function slowClient(port = 8100) {
  let socket = null;
  let sent = 0;
  let stopped = false;
  const open = () =>
    new Promise((resolve, reject) => {
      const next = connect({ host: '127.0.0.1', port }, () => resolve(next));
      next.once('error', reject);
    }).then((next) => {
      socket = next;
      socket.on('error', () => {});
      socket.on('close', () => {
        if (!stopped) open().catch(() => {});
      });
      socket.write(REQUEST[0]);
      sent = 1;
    });
  await open();
  const timer = setInterval(() => {
    if (socket && !socket.destroyed && sent < REQUEST.length) socket.write(REQUEST[sent++]);
  }, 1000);
  return {
    bytesSent: () => sent,
    close() {
      stopped = true;
      clearInterval(timer);
      socket?.destroy();
    },
  };
}

// The visible main window, focused, then closed by the window manager's key binding.
export function closeMainWindowAsAUser(title = 'Velarin') {
  const found = execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], {
    encoding: 'utf8',
  });
  const window = found.trim().split('\n')[0];
  execFileSync('xdotool', ['windowactivate', '--sync', window]);
  execFileSync('xdotool', ['key', '--clearmodifiers', 'alt+F4']);
}

function ended(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) === 'Z';
  } catch {
    return true;
  }
}

// Milliseconds from `since` (performance.now()) to the end of each process, polled every 5 ms.
export async function endTimes(pids, since, timeout) {
  const times = new Map();
  await waitFor(
    () => {
      for (const pid of pids) if (!times.has(pid) && ended(pid)) times.set(pid, performance.now() - since);
      return times.size === pids.length;
    },
    { timeout, interval: 5, what: 'the processes to end' },
  );
  return pids.map((pid) => times.get(pid));
}

/**
 * The app over no table with its service ready and one slow client under way on it; answers the app, the client,
 * the app's process tree (the shell first) and the service's process. Whoever calls it closes the client and app.
 */
export async function appWithSlowClient() {
  const app = await launchApp({ scenario: { tables: [] } });
  let client = null;
  try {
    await waitFor(async () => (await app.invoke('desktop_backend_status')).value.state === 'ready', {
      what: 'the service ready',
    });
    client = await slowClient();
    await waitFor(() => client.bytesSent() >= 2, { what: 'the slow client under way' });
    const tree = app.processTree();
    const service = tree.find((p) => p.name.startsWith('velarin-hud-ser'));
    if (!service) throw new Error(`no service in the app's tree: ${JSON.stringify(tree)}`);
    return { app, client, tree, service };
  } catch (failure) {
    client?.close();
    await app.close();
    throw failure;
  }
}
