// The detected tables in the real app, over the stand-in service serving the demo tables.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchApp } from './lib/app.mjs';
import { SERVICE, control, lastHands, starOf, stillDemoScenario } from './lib/detected-tables.mjs';
import { waitFor } from './lib/webdriver.mjs';

const ROOM_NAMES = { winamax: 'Winamax', pokerstars: 'PokerStars' };
const scenario = stillDemoScenario();

describe('detected tables over the demo tables', () => {
  let app;
  before(async () => {
    app = await launchApp({ scenario, control: true });
    await app.session.setScriptTimeout(30_000);
  });
  after(() => app.close());

  const lines = () =>
    app.session.execute(`return [...document.querySelectorAll('.live-table')].map((line) => ({
      name: line.querySelector('strong').textContent,
      cards: line.querySelector('.management-cards')?.textContent ?? null,
      star: line.querySelector('.hand-favorite')?.getAttribute('aria-pressed') ?? null,
    }))`);
  const pressed = (identifier) =>
    app.session.execute(`return (${starOf})(arguments[0])?.getAttribute('aria-pressed') ?? null`, identifier);

  test('lists every demo table with its last hand, cards and favourite', async () => {
    const expected = lastHands(scenario).map(({ table, hand }) => ({
      name: `${ROOM_NAMES[table.room]} · ${table.table_name || table.table_identifier}`,
      cards: hand.hero_cards ? `Cartes Hero : ${hand.hero_cards.join(' ')}` : 'Cartes Hero inconnues',
      star: hand.favorite_status === 'unavailable' ? null : String(hand.favorite?.is_favorite ?? false),
    }));
    const shown = await waitFor(
      async () => {
        const now = await lines();
        return now.length === expected.length && now;
      },
      { timeout: 20_000, what: 'the detected tables' },
    );
    assert.deepEqual(shown, expected);
  });

  test('a click on the star changes the favourite in the service and on screen', async () => {
    const { hand } = lastHands(scenario).find(({ table }) => table.table_identifier === 'Nice 05');
    assert.equal(await pressed('Nice 05'), 'true');
    await app.session.click(await app.session.find('.live-table .hand-favorite'));
    await waitFor(
      () =>
        app.session.execute(`return [...document.querySelectorAll('[role=status]')]
      .some((status) => status.textContent === 'Favori retiré')`),
      { what: 'the confirmation' },
    );
    assert.equal(await pressed('Nice 05'), 'false');
    const stored = await (
      await fetch(`${SERVICE}/hands/${encodeURIComponent(hand.storage_hand_id)}/favorite`)
    ).json();
    assert.equal(stored.is_favorite, false);
    assert.equal(stored.revision, hand.favorite.revision + 1);
  });

  test('a favourite changed elsewhere appears with the first read after the change', async () => {
    const { hand } = lastHands(scenario).find(({ table }) => table.table_identifier === 'Monster Stack 12');
    assert.equal(await pressed('Monster Stack 12'), 'false');
    await control('PUT', `/control/favorites/${encodeURIComponent(hand.canonical_hand_id)}`, {
      is_favorite: true,
    });
    // counts the reads that started after the change and ended before the star turned
    const seen = await app.session.executeAsync(
      `
      const [identifier, done] = arguments;
      const star = ${starOf};
      performance.setResourceTimingBufferSize(10000);
      const changedAt = performance.now();
      const check = () => {
        if (star(identifier)?.getAttribute('aria-pressed') !== 'true') return setTimeout(check, 10);
        const at = performance.now();
        const reads = performance.getEntriesByType('resource').filter((entry) => entry.name.endsWith('/table-management'));
        const after = reads.filter((entry) => entry.startTime >= changedAt && entry.responseEnd <= at);
        done({ reads: after.length, seenAtAll: reads.length, text: star(identifier).textContent });
      };
      check();`,
      'Monster Stack 12',
    );
    assert.ok(seen.seenAtAll > 0, 'the page records its reads');
    assert.ok(seen.reads <= 1, `the change showed after ${seen.reads} reads`);
    assert.equal(seen.text, '★ Retirer des favoris');
  });
});
