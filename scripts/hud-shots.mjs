// The headless `make run`: starts Velarin under WebKitWebDriver and plays the newcomer: screenshot of the main
// window, a click on the seat-alignment box of each room not ticked yet, then, once the overlays sit on the demo
// tables, the real pointer (xdotool) on one marker and the HUD screenshot. Velarin then keeps running until it
// ends (Ctrl+C ends it).
//   node scripts/hud-shots.mjs <velarin binary> <shots folder>
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { resolve } from "node:path";

import { sleep, startDriver, waitFor } from "../tests/e2e/lib/webdriver.mjs";

const [binary, shots] = process.argv.slice(2).map((path) => resolve(path));
const xdotool = (...args) =>
  execFileSync("xdotool", args.map(String), { encoding: "utf8" }).trim();
const shoot = (name) => {
  mkdirSync(shots, { recursive: true });
  execFileSync("import", ["-window", "root", `${shots}/${name}`]);
  console.log(`screenshot: ${shots}/${name}`);
};

/** The screen position of a window's top-left corner. */
function windowOrigin(xid) {
  const fields = Object.fromEntries(
    xdotool("getwindowgeometry", "--shell", xid)
      .split("\n")
      .map((line) => line.split("=")),
  );
  return [Number(fields.X), Number(fields.Y)];
}

/** Moves the real pointer to the centre of the first element matching the selector in the current page. */
async function pointAt(session, xid, selector) {
  await session.execute(
    "document.querySelector(arguments[0]).scrollIntoView({ block: 'center' })",
    selector,
  );
  await sleep(600);
  const box = await session.execute(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return [r.left + r.width / 2, r.top + r.height / 2];`,
    selector,
  );
  const [x, y] = windowOrigin(xid);
  xdotool("mousemove", Math.round(x + box[0]), Math.round(y + box[1]));
}

const driver = await startDriver();
const session = await driver.newSession(binary);
let ending = false;
const end = async () => {
  if (ending) return;
  ending = true;
  await session.end();
  await driver.stop();
  process.exit(0);
};
process.on("SIGINT", end);
process.on("SIGTERM", end);

try {
  await waitFor(
    () =>
      xdotool("search", "--onlyvisible", "--name", "^Velarin$").split("\n")[0],
    {
      timeout: 30_000,
      what: "the main window",
    },
  );
  await waitFor(
    () =>
      session.execute(
        "return !!document.querySelector('.alignment-choice input')",
      ),
    {
      timeout: 40_000,
      what: "the main view",
    },
  );
  await sleep(1500);
  shoot("velarin-main.png");

  // the driver clicks the boxes not ticked yet (they are remembered from one run to the next)
  const boxes = await session.call("POST", "/elements", {
    using: "css selector",
    value: ".alignment-choice input",
  });
  for (const box of boxes) {
    const element = Object.values(box)[0];
    if (await session.call("GET", `/element/${element}/selected`)) continue;
    await session.click(element);
    await sleep(300);
  }
  const overlays = await waitFor(
    () => {
      // xdotool search fails while nothing matches yet: that is "not yet", not an error
      let found;
      try {
        found = xdotool("search", "--onlyvisible", "--name", "^Velarin — ")
          .split("\n")
          .filter(Boolean);
      } catch {
        return false;
      }
      return found.length > 0 && found;
    },
    { timeout: 60_000, what: "the overlays" },
  ).catch(() => []);
  if (overlays.length > 0) {
    // the overlay page of the first overlay window, found by the table window that owns it
    const owner = (xid) =>
      Number(
        /# (0x[0-9a-f]+)/.exec(
          execFileSync("xprop", ["-id", xid, "WM_TRANSIENT_FOR"], {
            encoding: "utf8",
          }),
        )?.[1],
      );
    const overlay = overlays[0];
    const label = `overlay-${owner(overlay)}`;
    await waitFor(
      async () => {
        for (const handle of await session.call("GET", "/window/handles")) {
          await session.call("POST", "/window", { handle });
          const ready = await session
            .execute(
              "return window.__VELARIN__?.label === arguments[0] && document.querySelectorAll('.hud-marker').length > 1",
              label,
            )
            .catch(() => false);
          if (ready) return true;
        }
        return false;
      },
      { timeout: 60_000, what: "the markers" },
    );
    console.log(`hovering a marker of ${xdotool("getwindowname", overlay)}`);
    await sleep(1000);
    await pointAt(
      session,
      overlay,
      ".hud-marker:nth-of-type(2) .hud-marker-body",
    );
    await sleep(1200);
    shoot("velarin-hud.png");
  } else {
    console.log("no overlay appeared: no HUD screenshot");
  }
} catch (error) {
  console.error(`screenshots: ${error.message}`);
}
// Velarin keeps running; the driver ends it when this script is stopped.
await new Promise(() => undefined);
