// Figures of the HUD, printed and never asserted. With the main window alone and with 1, 6, 12 and 24 overlays
// over real table windows (VELARIN_BENCH_OVERLAYS, for example "0,12,24"), each configuration started afresh
// several times (VELARIN_BENCH_RUNS, default 3) and each figure the median of the runs:
//   idle CPU of the shell's process tree over 30 s with no hand played, and per process;
//   PSS of the shell's process tree, and its anonymous part (heaps, the libraries' relocated data): the file-backed
//   rest is shared with every other process mapping the engine's libraries, so it moves with what else runs;
//   data-to-screen (the observations' applied - received) p50, p95, p99 over hands ended one after another;
//   change-to-screen (the service ending a hand -> that state's applied_at_utc) p50, p95;
//   how long an overlay takes to follow its table after a move.
// Beside 12 and 24 overlays, their floor: as many overlay views whose page only fetches /window-matches every
// 500 ms (the request each overlay must make), idle CPU and PSS.
// The stand-in service is left out of the tree's figures. The load average and the other engine processes running
// are printed beside each run, since the machine is shared. Run by scripts/bench.sh on a private display and network
// namespace.
import { readFileSync } from 'node:fs';

import { launchApp, processTable } from './lib/app.mjs';
import { confirmFirstRoom } from './lib/hud.mjs';
import { inspect, startTable, xdotool } from './lib/tables.mjs';
import { sleep, waitFor } from './lib/webdriver.mjs';

const RUNS = Number(process.env.VELARIN_BENCH_RUNS ?? 3);
const COUNTS = (process.env.VELARIN_BENCH_OVERLAYS ?? '0,1,6,12,24').split(',').map(Number);
const FLOOR_COUNTS = [12, 24];
const POLL_PERIOD_MS = 500;
const IDLE_SECONDS = 30;
const HANDS = 24;
// not a multiple of the 500 ms poll, so hands end at every phase of it
const HAND_PACE_MS = 700;
const SERVICE = 'http://127.0.0.1:8100';

const NAMES = ['Hero', 'Ann', 'Bob', 'Cid', 'Dan', 'Eve'];
function scenario(count) {
  return {
    simulation: { hand_interval_ms: 0 },
    sources: {},
    tables: Array.from({ length: count }, (_, index) => ({
      room: 'winamax',
      table_identifier: `Bench ${index + 1}`,
      executable: 'Winamax.exe',
      format_scope: 'cash_game',
      seat_capacity: 6,
      hero_seat: 1,
      window: {
        title: `Winamax Bench ${index + 1}`,
        left: 0,
        top: 0,
        width: 10,
        height: 10,
      },
      players: NAMES.map((name, seat) => ({
        player_id: `${index}-${name}`,
        name,
        seat: seat + 1,
        hands: 300,
        profile: null,
      })),
    })),
  };
}

const service = async (method, path, body) => {
  const response = await fetch(SERVICE + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status}`);
  return response.json();
};

/** Nearest-rank percentile. */
function percentile(values, p) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}
const median = (values) => percentile(values.filter(Number.isFinite), 50);
const loadAverage = () => Number(readFileSync('/proc/loadavg', 'utf8').split(' ')[0]);

// xdotool ends with an error when it finds nothing
function visibleOverlays() {
  try {
    return xdotool('search', '--onlyvisible', '--name', '^Velarin — Bench').split('\n').filter(Boolean)
      .length;
  } catch {
    return 0;
  }
}

const kib = (rollup, field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);

// CPU ticks and PSS of each process of the shell's tree, the stand-in service left out.
function sample(app) {
  const processes = [];
  for (const { pid, name } of app.processTree()) {
    if (name.startsWith('velarin-hud-ser')) continue;
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      processes.push({
        pid,
        name: name.replace(/^WebKit(\w{3}).*$/, 'WebKit$1'),
        ticks: Number(fields[11]) + Number(fields[12]),
        pssKiB: kib(rollup, 'Pss'),
        anonymousKiB: kib(rollup, 'Pss_Anon'),
      });
    } catch {
      // ended meanwhile
    }
  }
  return processes;
}

async function confirmRoom(app, count) {
  await confirmFirstRoom(app);
  await waitFor(() => visibleOverlays() === count, {
    timeout: 90_000,
    what: 'the overlays',
  });
  // every overlay has drawn its table once
  await waitFor(
    async () =>
      new Set((await service('GET', '/control/observations')).observations.map((o) => o.table_identifier))
        .size === count,
    { timeout: 60_000, interval: 500, what: 'a first observation per table' },
  );
}

// Engine processes outside the app's tree share its libraries' pages, which lowers its PSS.
function otherEngineProcesses(app) {
  const ours = new Set(app.processTree().map((p) => p.pid));
  return processTable().filter((p) => /^WebKit(Web|Network|GPU)Pr/.test(p.name) && !ours.has(p.pid)).length;
}

async function idleFigures(app) {
  const before = sample(app);
  const load = loadAverage();
  await sleep(IDLE_SECONDS * 1000);
  const after = sample(app);
  const others = otherEngineProcesses(app);
  const perProcess = {};
  for (const process of after) {
    const start = before.find((p) => p.pid === process.pid)?.ticks ?? process.ticks;
    const percent = (process.ticks - start) / IDLE_SECONDS; // 100 ticks a second = 100 % of one core
    perProcess[process.name] = (perProcess[process.name] ?? 0) + percent;
  }
  return {
    cpu: Object.values(perProcess).reduce((sum, value) => sum + value, 0),
    perProcess,
    pssMiB: after.reduce((sum, p) => sum + p.pssKiB, 0) / 1024,
    anonymousMiB: after.reduce((sum, p) => sum + p.anonymousKiB, 0) / 1024,
    pssPerProcess: after.map((p) => `${p.name} ${fixed(p.pssKiB / 1024)}`).join(', '),
    others,
    load: (load + loadAverage()) / 2,
  };
}

async function latencyFigures(count) {
  const seen = (await service('GET', '/control/observations')).observations.length;
  const hands = [];
  for (let index = 0; index < HANDS; index++) {
    const tableIdentifier = `Bench ${(index % count) + 1}`;
    const ended = await service('POST', '/control/hands', {
      room: 'winamax',
      table_identifier: tableIdentifier,
    });
    const { tables } = await service('GET', '/table-management');
    const hand = tables.find((t) => t.table_identifier === tableIdentifier).hand;
    hands.push({
      tableIdentifier,
      counterRevision: ended.counter_revision,
      endedAt: Date.parse(hand.hand_date),
    });
    await sleep(HAND_PACE_MS);
  }
  await sleep(2000); // the last hand reaches the screen
  const observations = (await service('GET', '/control/observations')).observations.slice(seen);
  const changeToScreen = [];
  for (const hand of hands) {
    const shown = observations.find(
      (o) => o.table_identifier === hand.tableIdentifier && o.counter_revision === hand.counterRevision,
    );
    if (shown) changeToScreen.push(Date.parse(shown.applied_at_utc) - hand.endedAt);
  }
  const dataToScreen = observations.map((o) => o.latency_ms);
  return {
    observed: `${changeToScreen.length}/${HANDS}`,
    data: [50, 95, 99].map((p) => percentile(dataToScreen, p)),
    change: [50, 95].map((p) => percentile(changeToScreen, p)),
  };
}

async function followFigure(table) {
  const overlay = Number(xdotool('search', '--name', '^Velarin — Bench 1$'));
  const delays = [];
  for (let move = 0; move < 5; move++) {
    const target = { x: 10 + (move % 2) * 40, y: 10 + (move % 2) * 30 };
    const started = performance.now();
    xdotool('windowmove', table.xid, target.x, target.y);
    await waitFor(
      () => {
        const [a, b] = [inspect(overlay), inspect(table.xid)];
        return a.x === b.x && a.y === b.y;
      },
      { timeout: 5000, interval: 10, what: 'the overlay to follow' },
    );
    delays.push(performance.now() - started);
    await sleep(300);
  }
  return median(delays);
}

// Every overlay page becomes a bare one that only polls, as each overlay must; the main window keeps its page
// and its passes. The driver lists the windows in no set order, so each is told by its address.
async function bareOverlayPages(app, count) {
  // a script running while its page goes away is answered with an error
  const inPage = (script) => app.session.execute(script).catch(() => false);
  let main = null;
  const overlays = [];
  for (const handle of await app.session.windowHandles()) {
    await app.session.switchTo(handle);
    if (await inPage("return new URLSearchParams(location.search).has('overlay')")) overlays.push(handle);
    else main = handle;
  }
  if (main === null || overlays.length !== count) {
    throw new Error(`${overlays.length} overlay pages beside ${main === null ? 'no' : 'the'} main page`);
  }
  for (const handle of overlays) {
    await app.session.switchTo(handle);
    await inPage("location.replace('/bench-floor')");
    await waitFor(
      () => inPage("return location.pathname === '/bench-floor' && document.readyState === 'complete'"),
      { what: 'the bare page' },
    );
    await app.session.execute(
      `setInterval(() => fetch('${SERVICE}/window-matches').then((r) => r.text()).catch(() => {}), ${POLL_PERIOD_MS});`,
    );
  }
  await app.session.switchTo(main);
}

async function run(count, { floor = false } = {}) {
  const tables = [];
  for (let index = 0; index < count; index++) {
    tables.push(
      await startTable(
        `Winamax Bench ${index + 1}`,
        10 + (index % 4) * 395,
        10 + Math.floor(index / 4) * 330,
        380,
        280,
      ),
    );
  }
  const app = await launchApp({ scenario: scenario(count), control: true });
  try {
    if (count > 0) await confirmRoom(app, count);
    if (floor) await bareOverlayPages(app, count);
    await sleep(5000); // pages settled
    const idle = await idleFigures(app);
    const latency = count > 0 && !floor ? await latencyFigures(count) : null;
    const follow = count > 0 && !floor ? await followFigure(tables[0]) : NaN;
    return { ...idle, latency, follow };
  } finally {
    await app.close();
    for (const table of tables) await table.stop();
  }
}

const fixed = (value, digits = 0) => (Number.isFinite(value) ? value.toFixed(digits) : '—');
const label = (count, floor) =>
  floor
    ? `floor: ${count} bare views polling`
    : count === 0
      ? 'main window alone'
      : `${count} overlay${count > 1 ? 's' : ''}`;

const configurations = COUNTS.flatMap((count) =>
  FLOOR_COUNTS.includes(count) ? [{ count, floor: true }, { count }] : [{ count }],
);
const summary = [];
for (const { count, floor = false } of configurations) {
  const runs = [];
  for (let index = 0; index < RUNS; index++) {
    const figures = await run(count, { floor });
    runs.push(figures);
    const processes = Object.entries(figures.perProcess)
      .map(([name, cpu]) => `${name} ${fixed(cpu, 1)}`)
      .join(', ');
    console.log(
      `${label(count, floor)}, run ${index + 1}: idle CPU ${fixed(figures.cpu, 1)} % (${processes}), PSS ${fixed(figures.pssMiB)} MiB ` +
        `(${figures.pssPerProcess}; anonymous ${fixed(figures.anonymousMiB)})` +
        (figures.latency
          ? `, data-to-screen p50/p95/p99 ${figures.latency.data.map((v) => fixed(v)).join('/')} ms, ` +
            `change-to-screen p50/p95 ${figures.latency.change.map((v) => fixed(v)).join('/')} ms ` +
            `(${figures.latency.observed} hands seen), follow ${fixed(figures.follow)} ms`
          : '') +
        `; load average ${fixed(figures.load, 1)}, other engine processes ${figures.others}`,
    );
  }
  const pick = (read) => median(runs.map(read));
  summary.push({
    count,
    floor,
    cpu: pick((r) => r.cpu),
    pss: pick((r) => r.pssMiB),
    anonymous: pick((r) => r.anonymousMiB),
    data: [0, 1, 2].map((i) => pick((r) => r.latency?.data[i] ?? NaN)),
    change: [0, 1].map((i) => pick((r) => r.latency?.change[i] ?? NaN)),
    follow: pick((r) => r.follow),
    load: pick((r) => r.load),
  });
}

const alone = summary.find((row) => row.count === 0 && !row.floor);
console.log(
  `HUD figures, median of ${RUNS} runs each (idle: ${IDLE_SECONDS} s with no hand; latency over ${HANDS} hands)`,
);
console.log(
  '| | idle CPU, % of a core | PSS (anonymous), MiB | per extra overlay, MiB | data-to-screen p50/p95/p99, ms | change-to-screen p50/p95, ms | follow, ms | load average |',
);
console.log('|---|---|---|---|---|---|---|---|');
for (const row of summary) {
  console.log(
    `| ${label(row.count, row.floor)} | ${fixed(row.cpu, 1)} | ${fixed(row.pss)} (${fixed(row.anonymous)}) | ${row.count && alone ? fixed((row.pss - alone.pss) / row.count, 1) : '—'} | ` +
      `${row.data.map((v) => fixed(v)).join('/')} | ${row.change.map((v) => fixed(v)).join('/')} | ${fixed(row.follow)} | ${fixed(row.load, 1)} |`,
  );
}
for (const row of summary.filter((r) => !r.floor)) {
  const floor = summary.find((r) => r.floor && r.count === row.count);
  if (floor) {
    console.log(
      `${label(row.count)}: idle CPU ${fixed(row.cpu / floor.cpu, 2)}× its floor, PSS ${fixed(row.pss)} MiB ` +
        `(${fixed(row.pss - floor.pss)} MiB above its floor)`,
    );
  }
}
