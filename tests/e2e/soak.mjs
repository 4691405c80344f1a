// Soak: the real app with the stand-in service's simulation over twelve real table windows for a number of minutes
// (argument, default 10). The tables move and resize now and then, the overlays follow, and the real pointer
// (xdotool) opens and closes panels across overlays. Every 10 s it samples each process of the shell's tree (the
// stand-in included): resident and proportional memory, open files, threads; the shell's X resources (xrestop), the
// rectangles of the overlays' shapes and the elements of all pages. It ends with a table and a verdict, and exits 1 on a leak or an error:
//   - the lowest anonymous memory of a process grown by 5 % and 8 MiB from the first to the last third of the
//     samples after the warm-up (runs shorter than 10 minutes after it: by 25 % and 64 MiB, a gross leak only);
//   - open files, threads, the pages' elements or X windows, pixmaps or other resources of the shell above their highest value just after
//     the warm-up by more than a small margin;
//   - a process of the tree ended or replaced, an overlay missing at the end;
//   - a service answer of 400 or above or an error line in the service's log, a critical message from the shell.
// Run it through scripts/soak.sh, which gives it a private display and network namespace.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';

import { launchApp } from './lib/app.mjs';
import { confirmFirstRoom } from './lib/hud.mjs';
import { inspect, startTable, xdotool } from './lib/tables.mjs';
import { sleep, waitFor } from './lib/webdriver.mjs';

const MINUTES = Number(process.argv[2] ?? 10);
const SAMPLE_MS = 10_000;
const TABLES = 12;
const duration = MINUTES * 60_000;
const warmUp = Math.min(5 * 60_000, Math.max(60_000, duration / 4));

const NAMES = ['Hero', 'Ann', 'Bob', 'Cid', 'Dan', 'Eve'];
const profile = (index) => ({
  preflop_category: ['reg', 'recreatif_tight', 'reg_agro'][index % 3],
  postflop_category: ['passif', 'bluffeur'][index % 2],
  profile_confidence: 0.7,
  key_action_subtags: [],
  metrics: {
    vpip: [347, 620],
    pfr: [120, 620],
    af: [70, 40],
    bb_100: [-152.5, 1200],
  },
  key_actions: [{ action_id: 'a1', label: 'Limp puis call', occurrences: 3 }],
});
const scenario = {
  simulation: { hand_interval_ms: 2500, seed: 11 },
  sources: {},
  tables: Array.from({ length: TABLES }, (_, table) => ({
    room: 'winamax',
    table_identifier: `Soak ${table + 1}`,
    table_name: `Soak ${table + 1}`,
    executable: 'Winamax.exe',
    format_scope: 'cash_game',
    seat_capacity: 6,
    hero_seat: 1,
    window: {
      title: `Winamax Soak ${table + 1}`,
      left: 0,
      top: 0,
      width: 10,
      height: 10,
    },
    players: NAMES.map((name, seat) => ({
      player_id: `soak-${table}-${name}`,
      name,
      seat: seat + 1,
      hands: 400,
      profile: seat === 0 ? null : profile(table + seat),
    })),
  })),
};

// Seat anchors of a six-seat table with the hero on seat 1, in percent of the overlay.
const ANCHORS = [0, 1, 2, 3, 4, 5].map((r) => {
  const angle = Math.PI / 2 + (2 * Math.PI * r) / 6;
  return [50 + 37 * Math.cos(angle), 50 + 34 * Math.sin(angle)];
});
const home = (index) => [10 + (index % 4) * 395, 10 + Math.floor(index / 4) * 330];
const random = (below) => Math.floor(Math.random() * below);

function overlayWindows() {
  try {
    return xdotool('search', '--onlyvisible', '--name', '^Velarin — Soak')
      .split('\n')
      .filter(Boolean)
      .map(Number);
  } catch {
    return [];
  }
}

// The shell's X client, found by the resource base of one of its overlay windows.
function xResources(overlay) {
  if (!overlay) return null;
  const blocks = execFileSync('xrestop', ['-b', '-m', '1'], {
    encoding: 'utf8',
  }).split(/\n(?=\d+ - )/);
  for (const block of blocks) {
    const field = (name) =>
      Number(new RegExp(`${name}\\s*:\\s*~?(0x[0-9a-f]+|\\d+)`).exec(block)?.[1] ?? NaN);
    const [base, mask] = [field('res_base'), field('res_mask')];
    if (base && (overlay & ~mask) === base) {
      return {
        windows: field('windows'),
        pixmaps: field('pixmaps'),
        'other X resources':
          field('GCs') + field('pictures') + field('glyphsets') + field('cursors') + field('fonts'),
        'pixmap KiB': field('pixmap bytes') / 1024,
      };
    }
  }
  return null;
}

function processFigures(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  return {
    'RSS MiB': Number(/^VmRSS:\s+(\d+)/m.exec(status)[1]) / 1024,
    'PSS MiB': Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]) / 1024,
    'anonymous MiB': Number(/^Pss_Anon:\s+(\d+)/m.exec(rollup)[1]) / 1024,
    'open files': readdirSync(`/proc/${pid}/fd`).length,
    threads: Number(/^Threads:\s+(\d+)/m.exec(status)[1]),
  };
}

// Elements of every page the shell shows: the pages share one web process, so a page that keeps nodes it no
// longer shows is told apart from the engine's own memory.
async function pageElements(app) {
  const main = await app.session.call('GET', '/window');
  let total = 0;
  try {
    for (const handle of await app.session.windowHandles()) {
      try {
        await app.session.switchTo(handle);
        total += await app.session.execute("return document.getElementsByTagName('*').length");
      } catch {
        // closed meanwhile: an overlay missing for good is seen at the end
      }
    }
  } finally {
    await app.session.switchTo(main);
  }
  return total;
}

async function sample(app, at) {
  const processes = {};
  for (const { pid, name } of app.processTree()) {
    try {
      processes[`${name.replace(/^WebKit(\w{3}).*$/, 'WebKit$1')} ${pid}`] = processFigures(pid);
    } catch {
      // ended meanwhile: seen as a missing process below
    }
  }
  const overlays = overlayWindows();
  const shapes = overlays.map((xid) => inspect(xid).input);
  return {
    at,
    processes,
    shell: xResources(overlays[0]),
    overlays: overlays.length,
    'shape rectangles': shapes.reduce((sum, rects) => sum + rects.length, 0),
    panelsOpen: shapes.filter((rects) => rects.some(([, , width]) => width >= 300)).length,
    'page elements': await pageElements(app),
  };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fixed = (value) => (Number.isInteger(value) ? String(value) : value.toFixed(1));

// A real user: the pointer goes to a marker of some table, often on to another table's marker, sometimes onto the
// table itself; now and then a table moves or changes size.
async function play(tables, until) {
  let moves = 0;
  while (Date.now() < until) {
    const index = random(TABLES);
    const table = inspect(tables[index].xid);
    const [left, top] = ANCHORS[random(6)];
    xdotool(
      'mousemove',
      table.x + Math.round((left * table.width) / 100),
      table.y + Math.round((top * table.height) / 100),
    );
    await sleep(600 + random(900));
    if (random(3) === 0) {
      xdotool('mousemove', table.x + 5, table.y + Math.round(table.height / 2));
      await sleep(300);
    }
    if (++moves % 8 === 0) {
      const other = tables[random(TABLES)].xid;
      const [x, y] = home(tables.findIndex((t) => t.xid === other));
      if (random(2) === 0) xdotool('windowmove', other, x + random(12), y + random(12));
      else xdotool('windowsize', other, 360 + random(20), 265 + random(15));
    }
  }
}

// The samples after the warm-up in thirds: the first and last give each figure's start and end (medians), the
// highest value at the start, and the floors (lowest values) that garbage collection comes back down to.
function growthRows(samples) {
  const after = samples.filter((s) => s.at >= warmUp);
  const third = Math.max(1, Math.floor(after.length / 3));
  const [first, last] = [after.slice(0, third), after.slice(-third)];
  const rows = [];
  const add = (owner, metric, read) => {
    const [start, end] = [first.map(read), last.map(read)];
    if ([...start, ...end].some((v) => !Number.isFinite(v))) return;
    rows.push({
      owner,
      metric,
      start: median(start),
      end: median(end),
      highestAtStart: Math.max(...start),
      floors: [Math.min(...start), Math.min(...end)],
    });
  };
  for (const name of Object.keys(first[0].processes)) {
    for (const metric of Object.keys(first[0].processes[name]))
      add(name, metric, (s) => s.processes[name]?.[metric]);
  }
  for (const metric of Object.keys(first[0].shell ?? {}))
    add("shell's X client", metric, (s) => s.shell?.[metric]);
  add('overlays', 'shape rectangles', (s) => s['shape rectangles']);
  add('pages', 'elements', (s) => s['page elements']);
  return rows;
}

// Counts that must come back to where they were, with a margin for what is open at the moment of a sample.
const MARGINS = {
  'open files': 3,
  threads: 3,
  windows: 2,
  pixmaps: 4,
  'other X resources': 8,
  // an open panel holds a few hundred
  elements: 600,
};

function verdicts(rows, samples, app, criticalLines) {
  const problems = [];
  // Anonymous memory is the process's own (PSS and RSS move with whatever else maps the same libraries). The web
  // process's garbage collector swings it by a quarter within minutes, so a short run judges only a gross rise.
  const judged = duration - warmUp >= 10 * 60_000 ? { share: 0.05, mib: 8 } : { share: 0.25, mib: 64 };
  for (const { owner, metric, end, highestAtStart, floors } of rows) {
    const [floorStart, floorEnd] = floors;
    const grown = floorEnd - floorStart;
    if (metric === 'anonymous MiB' && grown >= judged.mib && grown / floorStart >= judged.share)
      problems.push(`${owner}: anonymous memory at its lowest ${fixed(floorStart)} → ${fixed(floorEnd)} MiB`);
    if (metric in MARGINS && end > highestAtStart + MARGINS[metric])
      problems.push(`${owner}: ${metric} ${highestAtStart} → ${end}`);
  }
  const names = (s) => Object.keys(s.processes).sort().join(', ');
  const settled = samples.find((s) => s.at >= warmUp);
  const end = samples.at(-1);
  if (names(settled) !== names(end)) problems.push(`processes changed: ${names(settled)} → ${names(end)}`);
  if (end.overlays !== TABLES) problems.push(`${end.overlays} overlays shown at the end, not ${TABLES}`);
  const log = readFileSync(app.logFile, 'utf8').split('\n');
  const failed = log.filter((line) => / [45]\d\d /.test(line) || /error/i.test(line));
  if (failed.length) problems.push(`service log: ${failed.length} failed lines, first: ${failed[0]}`);
  if (criticalLines.length)
    problems.push(`shell: ${criticalLines.length} critical messages, first: ${criticalLines[0]}`);
  return problems;
}

const tables = [];
for (let index = 0; index < TABLES; index++) {
  const [x, y] = home(index);
  tables.push(await startTable(`Winamax Soak ${index + 1}`, x, y, 370, 272));
}
const app = await launchApp({ scenario });
let failed = true;
try {
  await confirmFirstRoom(app);
  await waitFor(() => overlayWindows().length === TABLES, {
    timeout: 90_000,
    what: 'the overlays',
  });

  const started = Date.now();
  const samples = [];
  let panelsSeen = 0;
  console.log(
    `soak of ${MINUTES} min over ${TABLES} tables; warm-up ${warmUp / 1000} s; a sample every ${SAMPLE_MS / 1000} s`,
  );
  for (let next = 0; next <= duration; next += SAMPLE_MS) {
    await play(tables, started + next);
    const taken = await sample(app, Date.now() - started);
    samples.push(taken);
    panelsSeen += taken.panelsOpen;
    const tree = Object.values(taken.processes);
    console.log(
      `${fixed(taken.at / 1000)} s: PSS ${fixed(tree.reduce((sum, p) => sum + p['PSS MiB'], 0))} MiB ` +
        `(anonymous ${fixed(tree.reduce((sum, p) => sum + p['anonymous MiB'], 0))}), ` +
        `${tree.reduce((sum, p) => sum + p['open files'], 0)} files, ${tree.reduce((sum, p) => sum + p.threads, 0)} threads, ` +
        `X ${JSON.stringify(taken.shell)}, ${taken.overlays} overlays, ${taken['shape rectangles']} shape rectangles, ` +
        `${taken.panelsOpen} panel open, ${taken['page elements']} page elements; load ${readFileSync('/proc/loadavg', 'utf8').split(' ')[0]}`,
    );
  }

  const rows = growthRows(samples);
  console.log('\n| process or owner | figure | after warm-up | end | growth |');
  console.log('|---|---|---|---|---|');
  for (const { owner, metric, start, end } of rows) {
    const growth = start ? `${fixed(((end - start) / start) * 100)} %` : '—';
    console.log(`| ${owner} | ${metric} | ${fixed(start)} | ${fixed(end)} | ${growth} |`);
  }
  const critical = app.driver
    .log()
    .split('\n')
    .filter((line) => /CRITICAL|\*\*\*|Segmentation|Aborted/.test(line));
  const problems = verdicts(rows, samples, app, critical);
  console.log(`panels seen open at ${panelsSeen} overlay samples`);
  if (panelsSeen === 0) problems.push('no panel was ever seen open: the pointer did not reach the markers');
  if (problems.length) {
    console.log(`verdict: FAILED\n  ${problems.join('\n  ')}`);
  } else {
    console.log('verdict: no growth after warm-up, no error, nothing leaked');
    failed = false;
  }
} finally {
  await app.close();
  for (const table of tables) await table.stop();
}
process.exit(failed ? 1 : 0);
