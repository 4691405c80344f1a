import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, type Page } from '@playwright/test';
import { installFakeShell, ready, shellEmitted } from './support/fakeShell';
import { clearFaults, injectFault, resetService, storedPath, test } from './support/service';

const defaults = ['VPIP', 'PFR', '3-bet', 'CBet flop', 'Fold to CBet flop'];
const defaultIds = ['vpip', 'pfr', 'three_bet', 'cbet_flop', 'fold_to_cbet_flop'];
const card = (page: Page, name: string) => page.getByRole('region', { name, exact: true });
const status = (page: Page) => page.locator('.backend-status');

let folder: string;
test.beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), 'velarin-hands-'));
});
test.afterAll(() => {
  rmSync(folder, { recursive: true, force: true });
});

test.beforeEach(async ({ request }) => {
  await resetService(request);
});

test('before the first health poll nothing is known; after it the service is available', async ({
  page,
  request,
}) => {
  // long enough for both cards to be checked before the answer on a loaded machine
  await injectFault(request, { method: 'GET', path: '/sources', delay_ms: 4000, times: 1 });
  await page.goto('/');
  await expect(status(page)).toHaveText('Vérification en cours');
  for (const name of ['Winamax', 'PokerStars']) {
    await expect(card(page, name).locator('.source-badge')).toHaveText('Dossier absent');
    await expect(card(page, name).locator('.source-badge')).toHaveClass('source-badge missing');
    await expect(card(page, name).locator('.source-detail')).toHaveText('Recherche du dossier...');
    await expect(card(page, name).getByLabel('Dossier des mains')).toHaveValue('');
  }
  await expect(status(page)).toHaveText('Service historique disponible');
  await expect(card(page, 'Winamax').locator('.source-detail')).toHaveText(
    'Aucun dossier choisi pour cette room.',
  );
});

for (const body of [
  { service: 'other_service', scope: 'historical-only' },
  { service: 'hud_service', scope: 'live' },
]) {
  test(`a service answering ${JSON.stringify(body)} is shown as unavailable`, async ({ page, request }) => {
    await injectFault(request, { method: 'GET', path: '/health', body });
    await page.goto('/');
    await expect(status(page)).toHaveText('Service HUD indisponible');
  });
}

test('a failed poll keeps the last sources and the folder texts', async ({ page, request }) => {
  await page.goto('/');
  await expect(status(page)).toHaveText('Service historique disponible');
  await card(page, 'Winamax').getByLabel('Dossier des mains').fill('/en/cours');
  await injectFault(request, { method: 'GET', path: '/sources', status: 500 });
  await expect(status(page)).toHaveText('Service HUD indisponible');
  await expect(card(page, 'Winamax').locator('.source-detail')).toHaveText(
    'Aucun dossier choisi pour cette room.',
  );
  await expect(card(page, 'Winamax').getByLabel('Dossier des mains')).toHaveValue('/en/cours');
  await clearFaults(request);
  await expect(status(page)).toHaveText('Service historique disponible');
});

test('badges follow the folder status: ready, error and any other value', async ({ page, request }) => {
  await page.goto('/');
  const winamax = card(page, 'Winamax');
  await winamax.getByLabel('Dossier des mains').fill(folder);
  await winamax.getByRole('button', { name: 'Enregistrer' }).click();
  await expect(winamax.locator('.source-badge')).toHaveText('Dossier prêt');
  await expect(winamax.locator('.source-badge')).toHaveClass('source-badge ready');

  const pokerstars = card(page, 'PokerStars');
  await pokerstars.getByLabel('Dossier des mains').fill(join(folder, 'absent'));
  await pokerstars.getByRole('button', { name: 'Enregistrer' }).click();
  await expect(pokerstars.locator('.source-badge')).toHaveText('À vérifier');
  await expect(pokerstars.locator('.source-badge')).toHaveClass('source-badge error');
  await expect(pokerstars.locator('.source-detail')).toHaveText('Ce dossier est introuvable.');

  const scanning = { path: null, status: 'scanning', detail: null, candidates: [] };
  await injectFault(request, {
    method: 'GET',
    path: '/sources',
    body: { rooms: { winamax: scanning, pokerstars: scanning } },
  });
  await page.reload();
  await expect(winamax.locator('.source-badge')).toHaveClass('source-badge scanning');
  await expect(winamax.locator('.source-badge')).toHaveText('Dossier absent');
  await expect(winamax.locator('.source-detail')).toHaveText('Recherche du dossier...');
});

test('detected folders: at most four, none equal to the folder text, and a click only fills the input', async ({
  page,
  request,
}) => {
  await resetService(request, {
    winamax: ['/h/0', '/h/1', '/h/2', '/h/3', '/h/4', '/h/5', '/h/6'],
    pokerstars: ['/ps/only'],
  });
  await page.goto('/');
  const candidates = card(page, 'Winamax').locator('.candidates button');
  await expect(candidates).toHaveText(['/h/0', '/h/1', '/h/2', '/h/3']);
  await expect(candidates.first()).toHaveAttribute('title', '/h/0');
  await candidates.first().click();
  await expect(card(page, 'Winamax').getByLabel('Dossier des mains')).toHaveValue('/h/0');
  await expect(candidates).toHaveText(['/h/1', '/h/2', '/h/3', '/h/4']);
  expect(await storedPath(request, 'winamax')).toBeNull();

  const pokerstars = card(page, 'PokerStars');
  await pokerstars.locator('.candidates button').click();
  await expect(pokerstars.locator('.candidates span')).toHaveText('Dossiers détectés');
  await expect(pokerstars.locator('.candidates button')).toHaveCount(0);
  await page.setViewportSize({ width: 1100, height: 1300 });
  await page.screenshot({ path: 'e2e-out/shots/main-view-candidates.png', fullPage: true });
});

test('saving sends the trimmed folder, then null for an emptied input', async ({ page, request }) => {
  await page.goto('/');
  const input = card(page, 'Winamax').getByLabel('Dossier des mains');
  const save = card(page, 'Winamax').getByRole('button', { name: 'Enregistrer' });
  await input.fill(`  ${folder}\t`);
  await save.click();
  await expect(page.locator('.save-message')).toHaveText('Winamax : dossier enregistré');
  expect(await storedPath(request, 'winamax')).toBe(folder);
  await expect(input).toHaveValue(`  ${folder}\t`);

  await page.reload();
  await expect(input).toHaveValue(folder);
  await input.fill('');
  await page.waitForResponse((response) => response.url().endsWith('/sources'));
  await expect(input).toHaveValue('');
  await save.click();
  await expect(page.locator('.save-message')).toHaveText('Winamax : dossier enregistré');
  expect(await storedPath(request, 'winamax')).toBeNull();
});

test('a failed save says so and keeps the typed folder; the button waits while saving', async ({
  page,
  request,
}) => {
  await page.goto('/');
  await expect(status(page)).toHaveText('Service historique disponible');
  await injectFault(request, {
    method: 'PUT',
    path: '/sources/pokerstars',
    status: 500,
    delay_ms: 800,
    times: 1,
  });
  const pokerstars = card(page, 'PokerStars');
  await pokerstars.getByLabel('Dossier des mains').fill('/un/dossier');
  await pokerstars.getByRole('button', { name: 'Enregistrer' }).click();
  await expect(pokerstars.getByRole('button', { name: 'Enregistrer' })).toBeDisabled();
  await expect(card(page, 'Winamax').getByRole('button', { name: 'Enregistrer' })).toBeEnabled();
  await expect(page.locator('.save-message')).toHaveText("PokerStars : impossible d'enregistrer ce dossier");
  await expect(pokerstars.getByRole('button', { name: 'Enregistrer' })).toBeEnabled();
  await expect(pokerstars.getByLabel('Dossier des mains')).toHaveValue('/un/dossier');
});

test('the calibration is stored as yes or no and read back after a reload', async ({ page }) => {
  await page.goto('/');
  const winamax = card(page, 'Winamax').getByRole('checkbox');
  const pokerstars = card(page, 'PokerStars').getByRole('checkbox');
  await expect(winamax).not.toBeChecked();
  await winamax.check();
  await pokerstars.check();
  await pokerstars.uncheck();
  const stored = await page.evaluate(() => [
    localStorage.getItem('overlay-calibrated-winamax'),
    localStorage.getItem('overlay-calibrated-pokerstars'),
  ]);
  expect(stored).toEqual(['yes', 'no']);
  await page.evaluate(() => localStorage.setItem('overlay-calibrated-pokerstars', 'YES'));
  await page.reload();
  await expect(winamax).toBeChecked();
  await expect(pokerstars).not.toBeChecked();
});

const checkedLabels = (page: Page) =>
  page.locator('.favorite-grid label').filter({ has: page.locator('input:checked') });

test('favourites: stored in catalogue order, the last one unticked brings back the defaults', async ({
  page,
}) => {
  await page.goto('/');
  const grid = page.locator('.favorite-grid label');
  await expect(grid).toHaveCount(17);
  await expect(grid.nth(16)).toHaveAttribute('title', 'Gain net en bb / mains × 100');
  await expect(checkedLabels(page)).toHaveText(defaults);

  await page.getByRole('checkbox', { name: 'bb/100' }).check();
  for (const label of defaults) await page.getByRole('checkbox', { name: label, exact: true }).uncheck();
  await page.getByRole('checkbox', { name: 'AF', exact: true }).check();
  await expect(checkedLabels(page)).toHaveText(['AF', 'bb/100']);
  expect(await page.evaluate(() => localStorage.getItem('hud-stat-favorites-v1'))).toBe('["af","bb_100"]');

  await page.reload();
  await expect(checkedLabels(page)).toHaveText(['AF', 'bb/100']);
  await page.getByRole('checkbox', { name: 'AF', exact: true }).uncheck();
  await page.getByRole('checkbox', { name: 'bb/100' }).uncheck();
  await expect(checkedLabels(page)).toHaveText(defaults);
  expect(await page.evaluate(() => localStorage.getItem('hud-stat-favorites-v1'))).toBe(
    '["vpip","pfr","three_bet","cbet_flop","fold_to_cbet_flop"]',
  );
});

test('favourite changes are broadcast inside the shell only', async ({ page }) => {
  await installFakeShell(page, {
    commands: { desktop_backend_status: [ready], desktop_update_version: [{ value: null }] },
  });
  await page.goto('/');
  await page.getByRole('checkbox', { name: 'WTSD' }).check();
  await page.getByRole('checkbox', { name: 'VPIP' }).uncheck();
  expect(await shellEmitted(page)).toEqual([
    {
      event: 'hud:favorite-statistics-changed',
      payload: ['vpip', 'pfr', 'three_bet', 'cbet_flop', 'fold_to_cbet_flop', 'wtsd'],
    },
    {
      event: 'hud:favorite-statistics-changed',
      payload: ['pfr', 'three_bet', 'cbet_flop', 'fold_to_cbet_flop', 'wtsd'],
    },
  ]);
});

test('a storage that refuses the list still shows and broadcasts it', async ({ page }) => {
  await installFakeShell(page, {
    commands: { desktop_backend_status: [ready], desktop_update_version: [{ value: null }] },
  });
  await page.addInitScript(() => {
    Storage.prototype.setItem = () => {
      throw new DOMException('quota', 'QuotaExceededError');
    };
  });
  await page.goto('/');
  await page.getByRole('checkbox', { name: 'AF', exact: true }).check();
  await expect(checkedLabels(page)).toHaveText([...defaults, 'AF']);
  expect(await shellEmitted(page)).toEqual([
    { event: 'hud:favorite-statistics-changed', payload: [...defaultIds, 'af'] },
  ]);
  expect(await page.evaluate(() => localStorage.getItem('hud-stat-favorites-v1'))).toBeNull();
});

test('a bridge that says it is not the shell gets no broadcast', async ({ page }) => {
  await installFakeShell(page, { inShell: false });
  await page.goto('/');
  await page.getByRole('checkbox', { name: 'WTSD' }).check();
  await expect(checkedLabels(page)).toHaveText([...defaults, 'WTSD']);
  expect(await shellEmitted(page)).toEqual([]);
});

test('the main view markup in order, and a screenshot of it', async ({ page }) => {
  await page.goto('/');
  await expect(status(page)).toHaveText('Service historique disponible');
  const children = await page
    .locator('main.hud-shell > section.panel > *')
    .evaluateAll((nodes) => nodes.map((node) => `${node.tagName.toLowerCase()}.${node.className}`));
  expect(children).toEqual([
    'p.eyebrow',
    'h1.',
    'p.summary',
    'p.backend-status',
    'div.',
    'div.marker-controls',
    'section.favorite-controls',
    'div.sources',
    'details.profile-lexicon',
    'section.live-section',
  ]);
  await expect(page.getByRole('region', { name: 'Statistiques favorites' })).toBeVisible();
  await expect(card(page, 'PokerStars').locator('.help-text')).toHaveText(
    'Dans PokerStars, activez l’enregistrement des historiques de mains si aucun fichier n’apparaît.',
  );
  await expect(card(page, 'Winamax').locator('.help-text')).toHaveCount(0);
  await expect(card(page, 'Winamax').locator('.alignment-choice')).toHaveText(
    'Mon siège apparaît en bas des tables Winamax (siège préféré activé)',
  );
  await expect(card(page, 'Winamax').getByLabel('Dossier des mains')).toHaveAttribute(
    'placeholder',
    'Chemin du dossier Winamax',
  );
  await page.setViewportSize({ width: 1100, height: 1500 });
  await page.screenshot({ path: 'e2e-out/shots/main-view.png', fullPage: true });
});

test('a window a quarter of the screen wide, as a tiling window manager gives, scrolls only down', async ({
  page,
}) => {
  await page.setViewportSize({ width: 396, height: 900 });
  await page.goto('/');
  await expect(status(page)).toHaveText('Service historique disponible');
  const overflow = () =>
    page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  expect(await overflow()).toBe(0);
  await page.locator('.profile-lexicon > summary').click();
  await expect(page.locator('.profile-lexicon table').first()).toBeVisible();
  expect(await overflow()).toBe(0);
});
