// Closing the main window ends the app and its service promptly even while a client of the service is slow:
// the service stops on its own when its input closes, the supervisor never has to force it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { appWithSlowClient, closeMainWindowAsAUser, endTimes } from './lib/closing.mjs';

test('closing the main window with a slow client connected ends the app and lets the service stop itself', async () => {
  const { app, client, tree, service } = await appWithSlowClient();
  try {
    closeMainWindowAsAUser();
    await endTimes([tree[0].pid, service.pid], performance.now(), 30_000);
    assert.equal(await app.waitForExit(), 0);
    // Forced after the supervisor's grace, the service would be killed before it logs that it stopped.
    const log = readFileSync(app.logFile, 'utf8');
    assert.match(log, /stopping: standard input closed\n.*stopped\n$/s);
  } finally {
    client.close();
    await app.close();
  }
});
