// The demo as `make run` plays it, in the real app: the demo tables write their hands as Winamax histories into a
// folder, the service imports it as the room's folder and matches the table window by its title, and the HUD's
// panel shows a statistic whose fraction grows as hands are played. Needs xdotool and the table_window program.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { defaultBinary } from './lib/app.mjs';
import { launchOverTable } from './lib/hud.mjs';
import { waitFor } from './lib/webdriver.mjs';

const SERVICE = 'http://127.0.0.1:8100';
const serviceFolder = join(dirname(defaultBinary), 'desktop-service');

// The demo's first table (Nice 05 at Winamax), dealt by the demo tables; its own window gets a title of no known
// form while it plays, so the one window matched is the test's table window with the client's title.
function demoTable() {
  const scenario = JSON.parse(readFileSync(join(serviceFolder, 'demo-scenario.json'), 'utf8'));
  const table = scenario.tables.find((candidate) => candidate.play?.table_name === 'Nice 05');
  return {
    table,
    title: table.play.title,
    dealt: { ...table, play: { ...table.play, title: 'Démo' } },
  };
}

// Once the service answers, the room's folder becomes the demo's, as the user sets it in the main view.
async function setFolderWhenServiceAnswers(folder) {
  await waitFor(
    () =>
      fetch(`${SERVICE}/health`).then(
        (answer) => answer.ok,
        () => false,
      ),
    {
      timeout: 60_000,
      what: 'the service',
    },
  );
  const answer = await fetch(`${SERVICE}/sources/winamax`, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ path: folder }),
  });
  assert.equal(answer.status, 200);
}

describe('the demo played for real', () => {
  const work = mkdtempSync(join(tmpdir(), 'velarin-demo-'));
  const hands = join(work, 'hands');
  let dealer;
  let hud;

  before(async () => {
    const { table, title, dealt } = demoTable();
    mkdirSync(join(hands, 'winamax'), { recursive: true });
    writeFileSync(join(work, 'scenario.json'), JSON.stringify({ tables: [dealt] }));
    dealer = spawn(join(serviceFolder, 'velarin-demo-tables'), [join(work, 'scenario.json'), hands], {
      stdio: 'ignore',
    });
    const folderSet = setFolderWhenServiceAnswers(join(hands, 'winamax'));
    hud = await launchOverTable({
      title,
      tableIdentifier: table.play.table_name,
      scenario: { tables: [] },
    });
    await folderSet;
  });
  after(async () => {
    dealer?.kill();
    await hud?.close();
    rmSync(work, { recursive: true, force: true });
  });

  test('the panel of a player shows his VPIP over more and more hands', async () => {
    await hud.pointAt('marker', 'Lulu_Fish', { click: false });
    const vpipProof = () =>
      hud.page(
        `const stat = [...document.querySelectorAll('.hud-hover-panel .hud-stat')]
           .find((element) => element.querySelector('.hud-stat-label')?.textContent === 'VPIP');
         return stat?.querySelector('.hud-stat-proof')?.textContent ?? null;`,
      );
    const hands = (proof) => Number(/^\d+\/(\d+)$/.exec(proof ?? '')?.[1] ?? NaN);
    const first = await waitFor(
      async () => {
        const proof = await vpipProof();
        return hands(proof) > 0 && proof;
      },
      { what: 'the VPIP proof in the panel' },
    );
    const later = await waitFor(
      async () => {
        const proof = await vpipProof();
        return hands(proof) > hands(first) && proof;
      },
      { timeout: 30_000, what: `the VPIP proof to grow past ${first}` },
    );
    assert.ok(hands(later) > hands(first), `${first} then ${later}`);
  });
});
