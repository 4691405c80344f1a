// Figures of the favourite star, printed and never asserted: the time from a click on the star to the
// confirmed state on screen, in the real app over the stand-in service, without and with a 300 ms service
// delay on every favourite write. Run by scripts/bench.sh under a private display and network namespace.
import { launchApp } from './lib/app.mjs';
import { control, starOf, stillDemoScenario } from './lib/detected-tables.mjs';
import { waitFor } from './lib/webdriver.mjs';

const CLICKS = 40;
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];

const app = await launchApp({ scenario: stillDemoScenario(), control: true });
try {
  await app.session.setScriptTimeout(120_000);
  await waitFor(() => app.session.execute(`return !!(${starOf})('Nice 05')`), {
    timeout: 20_000,
    what: 'the detected tables',
  });
  for (const delay of [0, 300]) {
    await control('DELETE', '/control/faults');
    if (delay) await control('POST', '/control/faults', { method: 'PUT', path: '/hands/*', delay_ms: delay });
    const run = await app.session.executeAsync(
      `
      const [clicks, done] = arguments;
      const star = () => (${starOf})('Nice 05');
      // confirmed: the star shows the state asked for and the line says it was saved
      const confirmed = (wanted) => {
        const button = star();
        const line = button?.closest('.live-table');
        const status = line?.querySelector('[role=status]')?.textContent;
        return button && button.getAttribute('aria-pressed') === String(wanted) && !button.hasAttribute('aria-disabled') &&
          status === (wanted ? 'Favori enregistré' : 'Favori retiré');
      };
      (async () => {
        const times = [];
        let retried = 0;
        for (let i = 0; i < clicks; i++) {
          const wanted = star().getAttribute('aria-pressed') !== 'true';
          const start = performance.now();
          star().click();
          await new Promise((resolve) => {
            const observer = new MutationObserver(() => {
              const line = star().closest('.live-table');
              // an outcome the page could not know: the user sends it again
              if (line.querySelector('[role=status]')?.textContent === 'Enregistrement incertain. Réessayez pour vérifier.') {
                retried += 1;
                [...line.querySelectorAll('button')].find((button) => button.textContent === 'Réessayer').click();
              }
              if (!confirmed(wanted)) return;
              observer.disconnect();
              resolve();
            });
            observer.observe(document.querySelector('.live-section'), { subtree: true, childList: true, attributes: true, characterData: true });
          });
          times.push(performance.now() - start);
        }
        return { times, retried };
      })().then(done, (e) => done(String(e)));`,
      CLICKS,
    );
    if (!Array.isArray(run.times)) throw new Error(String(run));
    const sorted = [...run.times].sort((a, b) => a - b);
    console.log(
      `favourite click to confirmed star, service delay ${delay} ms (${CLICKS} clicks): ` +
        `p50 ${percentile(sorted, 50).toFixed(1)} ms, p95 ${percentile(sorted, 95).toFixed(1)} ms` +
        (run.retried ? ` (${run.retried} uncertain writes sent again)` : ''),
    );
  }
} finally {
  await app.close();
}
