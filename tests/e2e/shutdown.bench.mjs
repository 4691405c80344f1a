// Figure, printed and never asserted: from closing the main window (Alt+F4 through the window manager) to the end
// of the shell and of the service stand-in, with one loopback client sending its request one byte per second.
import { readFileSync } from 'node:fs';

import { appWithSlowClient, closeMainWindowAsAUser, endTimes } from './lib/closing.mjs';

const ROUNDS = 5;
const totals = [];

// When the service logged a line (its log stamps each line with the UTC time to the millisecond).
function loggedAt(log, text) {
  const line = log.split('\n').find((l) => l.endsWith(' ' + text));
  return line ? Date.parse(line.slice(0, line.indexOf(' '))) : NaN;
}

for (let round = 0; round < ROUNDS; round++) {
  const { app, client, tree, service } = await appWithSlowClient();
  try {
    const closedAt = performance.now();
    const closedAtWall = Date.now();
    closeMainWindowAsAUser();
    const [shell, stand_in] = await endTimes([tree[0].pid, service.pid], closedAt, 30_000);
    totals.push(Math.max(shell, stand_in));
    const log = readFileSync(app.logFile, 'utf8');
    const inputClosed = loggedAt(log, 'stopping: standard input closed') - closedAtWall;
    const stopped = loggedAt(log, 'stopped') - closedAtWall;
    console.log(
      `  round ${round + 1}: service saw its input close at ${inputClosed} ms, logged stopped at ${stopped} ms, ` +
        `ended at ${stand_in.toFixed(0)} ms; shell ended at ${shell.toFixed(0)} ms`,
    );
  } finally {
    client.close();
    await app.close();
  }
}
totals.sort((a, b) => a - b);
console.log(
  `main window closed to shell and service ended, one slow client connected (${ROUNDS} runs): median ` +
    `${totals[Math.floor(ROUNDS / 2)].toFixed(0)} ms, max ${totals[ROUNDS - 1].toFixed(0)} ms`,
);
