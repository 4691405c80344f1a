// Figures of the shell, printed and never asserted: bridge round trip, start to page loaded, memory of the
// process tree with the main window only. Run by scripts/bench.sh under a private display.
import { readFileSync } from 'node:fs';

import { launchApp } from './lib/app.mjs';
import { sleep, waitFor } from './lib/webdriver.mjs';

function memory(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
  return { rss: field('Rss'), pss: field('Pss') };
}

const mib = (kb) => (kb / 1024).toFixed(1);
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];

const app = await launchApp({ stub: { readyAfterMs: 0 } });
try {
  await app.session.setScriptTimeout(120_000);
  const loadedAt = await app.session.execute(
    `const n = performance.getEntriesByType('navigation')[0]; return performance.timeOrigin + n.loadEventEnd;`,
  );
  console.log(`start to main page loaded: ${(loadedAt - app.startedAt()).toFixed(0)} ms`);

  const calls = await app.session.executeAsync(`
    const done = arguments[0];
    (async () => {
      for (let i = 0; i < 50; i++) await window.__VELARIN__.invoke('desktop_backend_status');
      const times = [];
      const first = performance.now();
      for (let i = 0; i < 1000; i++) {
        const start = performance.now();
        await window.__VELARIN__.invoke('desktop_backend_status');
        times.push(performance.now() - start);
      }
      return { times, total: performance.now() - first };
    })().then(done, (e) => done(String(e)));`);
  const times = [...calls.times].sort((a, b) => a - b);
  // the page's clock ticks in whole milliseconds here, so the mean over the run is the finer figure
  console.log(
    `bridge round trip (desktop_backend_status, 1000 calls): median ${percentile(times, 50).toFixed(1)} ms, ` +
      `p99 ${percentile(times, 99).toFixed(1)} ms (page clock resolution ${Math.min(...times.filter((t) => t > 0)).toFixed(3)} ms), ` +
      `mean ${(calls.total / 1000).toFixed(3)} ms`,
  );

  await sleep(3000); // let the page settle before measuring memory
  const tree = await waitFor(() => app.processTree().length > 0 && app.processTree(), {
    what: 'the shell process',
  });
  let total = { rss: 0, pss: 0 };
  let withoutService = { rss: 0, pss: 0 };
  for (const p of tree) {
    const m = memory(p.pid);
    const isService = p.name.startsWith('velarin-hud-ser') || p.name === 'node';
    console.log(
      `  ${p.pid} ${p.name}: RSS ${mib(m.rss)} MiB, PSS ${mib(m.pss)} MiB${isService ? ' (stub service)' : ''}`,
    );
    total = { rss: total.rss + m.rss, pss: total.pss + m.pss };
    if (!isService) withoutService = { rss: withoutService.rss + m.rss, pss: withoutService.pss + m.pss };
  }
  console.log(`process tree, main window only: RSS ${mib(total.rss)} MiB, PSS ${mib(total.pss)} MiB`);
  console.log(
    `  without the stub service: RSS ${mib(withoutService.rss)} MiB, PSS ${mib(withoutService.pss)} MiB`,
  );
} finally {
  await app.close();
}
