import { expect, type Page } from '@playwright/test';
import {
  changeFavoriteElsewhere,
  clearFaults,
  favoriteHistory,
  injectFault,
  loadScenario,
  resetService,
  SERVICE,
  test,
} from './support/service';

const NICE_HAND = 'winamax:Nice 05:2871190404';

function seed(room: string, identifier: string, hands: object[]) {
  return {
    room,
    table_identifier: identifier,
    table_name: identifier,
    executable: `${room}.exe`,
    format_scope: 'cash_game',
    seat_capacity: 6,
    hero_seat: 1,
    window: { title: `${room} ${identifier}` },
    players: [],
    hands,
  };
}

const scenario = (extra: object = {}) => ({
  simulation: { hand_interval_ms: 0 },
  tables: [
    seed('winamax', 'Nice 05', [
      {
        storage_hand_id: NICE_HAND,
        hand_id: '2871190404',
        canonical_hand_id: 'winamax-2871190404',
        hand_date: '2026-12-12T21:14:05.000Z',
        hero_cards: ['Ah', 'Kd'],
        favorite: { is_favorite: false, generation: 1, revision: 2, updated_at: '2026-12-12T21:15:00.000Z' },
      },
    ]),
    seed('pokerstars', 'Halley II', [
      {
        storage_hand_id: 'pokerstars:Halley II:251447730012',
        hand_id: '251447730012',
        hand_date: null,
        hero_cards: null,
        favorite_status: 'unavailable',
      },
    ]),
    seed('winamax', 'Bordeaux', []),
  ],
  ...extra,
});

const UNCERTAIN = 'Enregistrement incertain. Réessayez pour vérifier.';
const line = (page: Page, name: string) => page.locator('.live-table').filter({ hasText: name });
const star = (page: Page) => line(page, 'Nice 05').locator('.hand-favorite');
const lineStatus = (page: Page) => line(page, 'Nice 05').getByRole('status');

test.beforeEach(async ({ request }) => {
  await resetService(request);
});

test('lists the tables with their last hand, cards and favourite state', async ({ page, request }) => {
  await loadScenario(request, scenario());
  await page.addInitScript(() => localStorage.setItem('overlay-calibrated-pokerstars', 'yes'));
  await page.goto('/');
  const section = page.getByRole('region', { name: 'Tables détectées' });
  await expect(section.locator('.live-table > div')).toHaveText([
    'Winamax · Nice 05Alignement à confirmerMain 2871190404Cartes Hero : Ah Kd☆ Ajouter aux favoris',
    'PokerStars · Halley IIFenêtre associéeMain 251447730012Cartes Hero inconnuesFavori indisponibleRéessayer',
    'Winamax · BordeauxAlignement à confirmerAucune main confirmée',
  ]);
  await expect(star(page)).toHaveAccessibleName('Ajouter aux favoris · main 2871190404');
  await expect(star(page)).toHaveAttribute('aria-pressed', 'false');
  await page.setViewportSize({ width: 1100, height: 900 });
  await section.screenshot({ path: 'e2e-out/shots/detected-tables.png' });
});

test('without tables it says why: history import running, or nothing detected yet', async ({
  page,
  request,
}) => {
  await loadScenario(request, { tables: [], history_import_in_progress: true });
  await page.goto('/');
  await expect(page.locator('.live-section .source-detail')).toHaveText(
    'En attente de l’import des historiques…',
  );
  await expect(page.locator('.history-import-notice')).toHaveText(
    'Import des historiques en coursLe HUD n’est pas encore prêt à afficher les tables. Laissez-le ouvert pendant l’import.',
  );
  await loadScenario(request, { tables: [], history_import_in_progress: false });
  await expect(page.locator('.live-section .source-detail')).toHaveText(
    'Aucune table associée détectée pour le moment.',
  );
  await expect(page.locator('.history-import-notice')).toHaveCount(0);
});

test('a failed read shows the error until the next good read', async ({ page, request }) => {
  await loadScenario(request, scenario());
  await injectFault(request, { method: 'GET', path: '/table-management', status: 500 });
  await page.goto('/');
  await expect(page.locator('.live-section .hud-error')).toHaveText('Lecture des tables indisponible.');
  await clearFaults(request);
  await expect(star(page)).toBeVisible();
  await expect(page.locator('.live-section .hud-error')).toHaveCount(0);
});

test('each click the user saw succeed is applied once; refused and stale clicks change nothing', async ({
  page,
  request,
}) => {
  test.setTimeout(120_000); // a long sequence on a loaded machine
  await loadScenario(request, scenario());
  await page.goto('/');
  const succeeded: string[] = [];
  const put = () =>
    page.waitForRequest((sent) => sent.method() === 'PUT' && sent.url().includes('/favorite'));
  const requestId = async (sent: ReturnType<typeof put>) =>
    ((await sent).postDataJSON() as { request_id: string }).request_id;
  const saved = (favorite: boolean) =>
    expect(lineStatus(page)).toHaveText(favorite ? 'Favori enregistré' : 'Favori retiré');
  const retry = () => line(page, 'Nice 05').getByRole('button', { name: 'Réessayer' }).click();

  // plain success
  let sent = put();
  await star(page).click();
  await saved(true);
  await expect(star(page)).toHaveAttribute('aria-pressed', 'true');
  succeeded.push(await requestId(sent));

  // the answer is lost after the write or before it, or replaced: each replay lands once. The browser may
  // itself send a dropped request again, in which case the click simply succeeds.
  for (const fault of [
    { drop: true, after: true },
    { drop: true },
    { status: 503, after: true },
    { truncate: true, after: true },
  ]) {
    await injectFault(request, { method: 'PUT', path: '/hands/*', times: 1, ...fault });
    const wanted = String((await star(page).getAttribute('aria-pressed')) !== 'true');
    sent = put();
    await star(page).click();
    const id = await requestId(sent);
    const outcome = async () => {
      if ((await lineStatus(page).allTextContents()).includes(UNCERTAIN)) return 'uncertain';
      const settled = (await star(page).getAttribute('aria-disabled')) === null;
      return settled && (await star(page).getAttribute('aria-pressed')) === wanted ? 'saved' : 'saving';
    };
    await expect.poll(outcome).not.toBe('saving');
    if ((await outcome()) === 'uncertain') {
      await expect(star(page)).toHaveAttribute('aria-disabled', 'true');
      await star(page).click({ force: true }); // dimmed but clickable: the click is ignored
      const replay = put();
      await retry();
      expect(await requestId(replay)).toBe(id);
    }
    await saved(wanted === 'true');
    succeeded.push(id);
  }

  // a slow service: the line says it is saving and a second click sends nothing
  await injectFault(request, { method: 'PUT', path: '/hands/*', times: 1, delay_ms: 1500 });
  const removing = (await star(page).getAttribute('aria-pressed')) === 'true';
  sent = put();
  await star(page).click();
  await expect(line(page, 'Nice 05')).toContainText('Enregistrement…');
  await star(page).click({ force: true });
  await saved(!removing);
  succeeded.push(await requestId(sent));

  // refused before the write; the read under way is held back, so that the refusal stays shown until it is checked
  // even on a loaded machine, and goes with that read
  await injectFault(request, { method: 'PUT', path: '/hands/*', times: 1, status: 422 });
  await injectFault(request, { method: 'GET', path: '/table-management', times: 1, delay_ms: 3000 });
  await page.waitForRequest((sent) => sent.url().endsWith('/table-management'));
  sent = put();
  await star(page).click();
  const refused = await requestId(sent);
  await expect(lineStatus(page)).toHaveText('Impossible de vérifier ce favori.');
  // the next read shows the line ready again
  await expect(lineStatus(page)).toHaveCount(0);

  // changed elsewhere while the page still shows the old state: the service refuses, the page shows the change
  await injectFault(request, { method: 'GET', path: '/table-management', times: 1, delay_ms: 3000 });
  await page.waitForRequest((sent) => sent.url().endsWith('/table-management'));
  await changeFavoriteElsewhere(request, 'winamax-2871190404', { is_favorite: false });
  sent = put();
  await star(page).click();
  const stale = await requestId(sent);
  await expect(lineStatus(page)).toHaveText('Ce favori a été modifié ailleurs.');
  await expect(star(page)).toHaveAttribute('aria-pressed', 'false');

  const history = await favoriteHistory(request);
  const applied = history
    .filter((attempt) => attempt.outcome === 'applied')
    .map((attempt) => attempt.request_id);
  expect(applied).toEqual(succeeded);
  expect(history.filter((attempt) => attempt.request_id === refused)).toEqual([]);
  expect(history.filter((attempt) => attempt.request_id === stale).map((attempt) => attempt.outcome)).toEqual(
    ['conflict'],
  );
  expect(new Set(history.map((attempt) => attempt.outcome))).toEqual(
    new Set(['applied', 'replayed', 'conflict']),
  );

  const current = await request.get(`${SERVICE}/hands/${encodeURIComponent(NICE_HAND)}/favorite`);
  expect(((await current.json()) as { is_favorite: boolean }).is_favorite).toBe(false);
});

test('a favourite changed elsewhere appears at the next read', async ({ page, request }) => {
  await loadScenario(request, scenario());
  await page.goto('/');
  await expect(star(page)).toHaveAttribute('aria-pressed', 'false');
  await changeFavoriteElsewhere(request, 'winamax-2871190404', { is_favorite: true });
  await expect(star(page)).toHaveAttribute('aria-pressed', 'true');
  await expect(star(page)).toHaveText('★ Retirer des favoris');
});
