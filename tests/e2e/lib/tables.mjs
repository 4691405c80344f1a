// Stand-in poker tables for the end-to-end tests: real X windows in their own process that report the clicks
// and keys they receive, an X inspector, and xdotool for the real pointer and keyboard.
import { execFileSync, spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';

import { defaultBinary } from './app.mjs';
import { waitFor } from './webdriver.mjs';

const tableProgram = join(dirname(defaultBinary), 'shell', 'tests', 'overlay', 'overlay_table_window');

export async function startTable(title, x, y, width, height) {
  const child = spawn(tableProgram, ['table', title, String(x), String(y), String(width), String(height)], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const clicks = [];
  const keys = [];
  let xid = null;
  createInterface({ input: child.stdout }).on('line', (line) => {
    const [word, ...rest] = line.split(' ');
    if (word === 'READY') xid = Number(rest[0]);
    if (word === 'CLICK') clicks.push(rest.map(Number));
    if (word === 'KEY') keys.push(rest[0]);
  });
  await waitFor(() => xid !== null, { what: 'the table window' });
  return {
    xid,
    clicks,
    keys,
    async stop() {
      child.kill('SIGTERM');
      await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
    },
  };
}

export const inspect = (xid) =>
  JSON.parse(execFileSync(tableProgram, ['inspect', String(xid)], { encoding: 'utf8' }));

export const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' }).trim();

/** The colour every stand-in table is painted with. */
export const TABLE_COLOUR = '#1f6b3a';

/** The colour the screen shows at a point, as #rrggbb. */
export const screenPixel = (x, y) =>
  execFileSync(tableProgram, ['pixel', String(x), String(y)], { encoding: 'utf8' }).trim();

/** Whether a point of a window lies inside one of its shape's rectangles ([x, y, width, height] each). */
export const inShape = (shape, x, y) =>
  shape.some(([sx, sy, w, h]) => x >= sx && y >= sy && x < sx + w && y < sy + h);

/** How many requests to move, size or restack the window any program sends in the next `milliseconds`. */
export const configureRequests = (xid, milliseconds) =>
  Number(execFileSync(tableProgram, ['moves', String(xid), String(milliseconds)], { encoding: 'utf8' }));

export const activeWindow = () => Number(execFileSync(tableProgram, ['active'], { encoding: 'utf8' }));

/** Moves the real pointer (the move is done when xdotool returns) and clicks; callers wait for what it causes. */
export function clickAt(x, y) {
  xdotool('mousemove', '--sync', x, y);
  xdotool('click', 1);
}

/** The window holding the keyboard: the managed window inside its frame, or an overlay itself; 0 for none. */
export const keyboardWindow = () => Number(execFileSync(tableProgram, ['keyboard'], { encoding: 'utf8' }));

/** Whether the overlay lies directly above the window manager's frame of its table in the stacking order. */
export function directlyAbove(overlay, table) {
  const tableAt = inspect(table).stackIndex;
  return tableAt >= 0 && inspect(overlay).stackIndex === tableAt + 1;
}
