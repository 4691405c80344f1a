// Figures of the HUD, printed and never asserted: with the main window alone and with 1, 6 and 12 overlays over
// real table windows, the data-to-screen latency the service measured, the memory (PSS) and CPU of the shell's
// process tree, and how long an overlay takes to follow its table. Run by scripts/bench.sh on a private display.
import { execFileSync, spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { dirname, join } from "node:path";

import { defaultBinary, launchApp } from "./lib/app.mjs";
import { sleep, waitFor } from "./lib/webdriver.mjs";

const tableProgram = join(
  dirname(defaultBinary),
  "shell",
  "tests",
  "overlay",
  "overlay_table_window",
);
const CPU_SECONDS = Number(process.env.VELARIN_BENCH_CPU_SECONDS ?? 20);
const HAND_INTERVAL_MS = 3000;

const xdotool = (...args) =>
  execFileSync("xdotool", args.map(String), { encoding: "utf8" }).trim();
const inspect = (xid) =>
  JSON.parse(
    execFileSync(tableProgram, ["inspect", String(xid)], { encoding: "utf8" }),
  );
// xdotool ends with an error when it finds nothing
function visibleOverlays() {
  try {
    return xdotool("search", "--onlyvisible", "--name", "^Velarin — Bench").split("\n").filter(Boolean).length;
  } catch {
    return 0;
  }
}
const median = (values) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (kb) => (kb / 1024).toFixed(1);

async function startTable(title, x, y) {
  const child = spawn(
    tableProgram,
    ["table", title, String(x), String(y), "380", "280"],
    {
      stdio: ["ignore", "pipe", "inherit"],
    },
  );
  let xid = null;
  createInterface({ input: child.stdout }).on("line", (line) => {
    if (line.startsWith("READY ")) xid = Number(line.split(" ")[1]);
  });
  await waitFor(() => xid !== null, { what: title });
  return {
    xid,
    async stop() {
      child.kill("SIGTERM");
      await new Promise((resolve) =>
        child.exitCode !== null ? resolve() : child.once("exit", resolve),
      );
    },
  };
}

const player = (table, name, seat) => ({
  player_id: `${table}-${name}`,
  name,
  seat,
  hands: 300,
  profile: null,
});
function scenario(count) {
  return {
    simulation: { hand_interval_ms: HAND_INTERVAL_MS, seed: 3 },
    sources: {},
    tables: Array.from({ length: count }, (_, index) => ({
      room: "winamax",
      table_identifier: `Bench ${index + 1}`,
      executable: "Winamax.exe",
      format_scope: "cash_game",
      seat_capacity: 6,
      hero_seat: 1,
      window: {
        title: `Winamax Bench ${index + 1}`,
        left: 0,
        top: 0,
        width: 10,
        height: 10,
      },
      players: ["Hero", "Ann", "Bob", "Cid", "Dan", "Eve"].map((name, seat) =>
        player(index, name, seat + 1),
      ),
    })),
  };
}

function treeFigures(app) {
  const tree = app
    .processTree()
    .filter((p) => !p.name.startsWith("velarin-hud-ser"));
  let pss = 0;
  let ticks = 0;
  for (const { pid } of tree) {
    try {
      pss += Number(
        /^Pss:\s+(\d+) kB/m.exec(
          readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"),
        )?.[1] ?? 0,
      );
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // ended meanwhile
    }
  }
  return { pss, ticks };
}

async function run(count) {
  const tables = [];
  for (let index = 0; index < count; index++) {
    tables.push(
      await startTable(
        `Winamax Bench ${index + 1}`,
        10 + (index % 4) * 395,
        10 + Math.floor(index / 4) * 330,
      ),
    );
  }
  const app = await launchApp({ scenario: scenario(count) });
  try {
    await app.waitForPage();
    if (count > 0) {
      await waitFor(
        () =>
          app.session.execute(
            "return !!document.querySelector('.alignment-choice input')",
          ),
        {
          what: "the main view",
        },
      );
      const boxes = await app.session.call("POST", "/elements", {
        using: "css selector",
        value: ".alignment-choice input",
      });
      await app.session.click(Object.values(boxes[0])[0]);
      await waitFor(
        () => visibleOverlays() === count,
        {
          timeout: 60_000,
          what: "the overlays",
        },
      );
    }
    await sleep(8000); // a few hands drawn, pages settled

    const before = treeFigures(app);
    await sleep(CPU_SECONDS * 1000);
    const afterwards = treeFigures(app);
    const cpu = ((afterwards.ticks - before.ticks) / 100 / CPU_SECONDS) * 100;

    const latency = await app.session.executeAsync(
      "fetch('http://127.0.0.1:8100/render-observations/latency').then((r) => r.json()).then(arguments[0], () => arguments[0](null))",
    );
    const perTable = Object.values(latency?.tables ?? {});
    const follow = [];
    if (count > 0) {
      const table = tables[0];
      const overlay = Number(
        xdotool("search", "--name", "^Velarin — Bench 1$"),
      );
      for (let move = 0; move < 5; move++) {
        const target = { x: 10 + (move % 2) * 40, y: 10 + (move % 2) * 30 };
        const started = performance.now();
        xdotool("windowmove", table.xid, target.x, target.y);
        await waitFor(
          () => {
            const [a, b] = [inspect(overlay), inspect(table.xid)];
            return a.x === b.x && a.y === b.y;
          },
          { timeout: 5000, interval: 10, what: "the overlay to follow" },
        );
        follow.push(performance.now() - started);
        await sleep(300);
      }
    }
    const label =
      count === 0
        ? "main window alone"
        : `${count} overlay${count > 1 ? "s" : ""}`;
    const observed = perTable.reduce((sum, t) => sum + t.count, 0);
    const latencyText = perTable.length
      ? `data-to-screen over ${observed} observations, median of the tables' p50 ${median(perTable.map((t) => t.p50_ms)).toFixed(1)} ms, p90 ${median(perTable.map((t) => t.p90_ms)).toFixed(1)} ms, p99 ${median(perTable.map((t) => t.p99_ms)).toFixed(1)} ms`
      : "no observations";
    console.log(
      `${label}: PSS of the shell's tree ${mib(afterwards.pss)} MiB; CPU ${cpu.toFixed(1)} % of one core over ${CPU_SECONDS} s ` +
        `(a hand every ${HAND_INTERVAL_MS} ms); ${latencyText}` +
        (follow.length
          ? `; follow after a move: median ${median(follow).toFixed(0)} ms, max ${Math.max(...follow).toFixed(0)} ms`
          : ""),
    );
    return afterwards.pss;
  } finally {
    await app.close();
    for (const table of tables) await table.stop();
  }
}

const alone = await run(0);
for (const count of [1, 6, 12]) {
  const pss = await run(count);
  console.log(
    `  per overlay beyond the main window: ${mib((pss - alone) / count)} MiB`,
  );
}
