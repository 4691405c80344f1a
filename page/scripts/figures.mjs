// Prints the page's figures: size of the built script and stylesheet (raw and brotli), and the time from
// navigation to the main view's first render in Chromium. Needs a built page (npm run build).
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { constants, brotliCompressSync } from 'node:zlib';
import { chromium } from 'playwright-core';
import { chromiumLaunchOptions } from '../e2e/chromium.mjs';

const RUNS = 15;
const dist = new URL('../dist/', import.meta.url);

function brotliSize(bytes) {
  return brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
}

for (const name of readdirSync(new URL('assets/', dist)).sort()) {
  const bytes = readFileSync(new URL(`assets/${name}`, dist));
  console.log(
    `page ${name.endsWith('.js') ? 'script' : 'stylesheet'}: ${bytes.length} B raw, ${brotliSize(bytes)} B brotli`,
  );
}

const freePort = () =>
  new Promise((resolve) => {
    const probe = createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });

const port = await freePort();
const server = spawn(
  process.execPath,
  [new URL('../e2e/static-server.mjs', import.meta.url).pathname, dist.pathname, String(port)],
  {
    stdio: 'ignore',
  },
);
const browser = await chromium.launch(chromiumLaunchOptions);
try {
  const url = `http://127.0.0.1:${port}/`;
  for (let attempt = 0; attempt < 50; attempt += 1) {
    if (
      await fetch(url).then(
        () => true,
        () => false,
      )
    )
      break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  // the moment the main view's element enters the document, in ms since navigation start
  const watchFirstRender = () => {
    new MutationObserver((_changes, observer) => {
      if (document.querySelector('main.hud-shell')) {
        window.firstRenderMs = performance.now();
        observer.disconnect();
      }
    }).observe(document, { childList: true, subtree: true });
  };
  const readyShell = () => {
    window.__VELARIN__ = {
      inShell: true,
      invoke: (command) => Promise.resolve(command === 'desktop_backend_status' ? { state: 'ready' } : null),
      emit: () => Promise.resolve(),
      listen: () => Promise.resolve(() => undefined),
    };
  };
  for (const [label, scripts] of [
    ['ordinary browser', [watchFirstRender]],
    ['inside a shell that is ready at once', [readyShell, watchFirstRender]],
  ]) {
    const times = [];
    for (let run = 0; run < RUNS; run += 1) {
      const context = await browser.newContext();
      const page = await context.newPage();
      for (const script of scripts) await page.addInitScript(script);
      await page.goto(url);
      await page.waitForFunction(() => window.firstRenderMs !== undefined);
      times.push(await page.evaluate(() => window.firstRenderMs));
      await context.close();
    }
    times.sort((a, b) => a - b);
    const median = times[Math.floor(times.length / 2)];
    console.log(
      `main view first render, ${label}: median ${median.toFixed(1)} ms, ` +
        `min ${times[0].toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms over ${RUNS} navigations`,
    );
  }
} finally {
  await browser.close();
  server.kill();
}
