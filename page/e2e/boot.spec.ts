import { expect } from '@playwright/test';
import { installFakeShell, ready, settle, shellCalls, starting } from './support/fakeShell';
import { resetService, test } from './support/service';

const notice = 'Démarrage du HUD…';
const timeoutText = 'Le service local met trop de temps à démarrer. Fermez puis relancez l’application.';

test.beforeEach(async ({ request }) => {
  await resetService(request);
});

test('the document is French, titled Velarin, with one root', async ({ page }) => {
  await page.goto('/');
  await expect(page).toHaveTitle('Velarin');
  await expect(page.locator('html')).toHaveAttribute('lang', 'fr');
  await expect(page.locator('body > #root')).toHaveCount(1);
  await expect(page.locator('meta[name="viewport"]')).toHaveAttribute(
    'content',
    'width=device-width, initial-scale=1.0',
  );
  const body = page.locator('body');
  await expect(body).toHaveCSS('margin', '0px');
  await expect(body).toHaveCSS('color', 'rgb(246, 247, 251)');
  await expect(page.locator('html')).toHaveCSS('background-color', 'rgb(8, 16, 24)');
  await expect(body).toHaveCSS('font-family', 'Inter, system-ui, sans-serif');
});

test('an ordinary browser shows the main view at once, without update panel', async ({ page }) => {
  await page.goto('/');
  await expect(page.getByRole('heading', { level: 1 })).toHaveText('Historiques des rooms');
  await expect(page.locator('.desktop-updates')).toHaveCount(0);
  await expect(page.getByText(notice)).toHaveCount(0);
});

for (const address of ['/?overlay=131234', '/?overlay', '/?overlay=']) {
  test(`the overlay page ${address} shows its view at once without waiting for the service`, async ({
    page,
  }) => {
    await installFakeShell(page, {
      commands: { desktop_backend_status: [starting], set_overlay_regions: [{ value: null }] },
    });
    await page.goto(address);
    await expect(page.locator('#root > .overlay-canvas')).toBeAttached();
    expect((await shellCalls(page)).map(({ command }) => command)).toEqual(['set_overlay_regions']);
  });
}

test('the main window waits for the service, then shows the main view with the update panel', async ({
  page,
}) => {
  await installFakeShell(page, {
    commands: {
      desktop_backend_status: [starting, starting, 'hold'],
      desktop_update_version: [{ value: '0.1.1' }],
    },
  });
  await page.goto('/');
  await expect(page.getByRole('status')).toHaveText(notice);
  await expect(page.locator('p.desktop-startup')).toBeVisible();
  await expect.poll(async () => (await shellCalls(page)).length).toBe(4);
  await settle(page, 'desktop_backend_status', ready);
  await expect(page.locator('main.hud-shell')).toBeVisible();
  await expect(page.locator('.panel > .desktop-updates [role="status"]')).toHaveText('Version 0.1.1');
  const calls = await shellCalls(page);
  expect(calls.map(({ command }) => command).sort()).toEqual([
    'desktop_backend_status',
    'desktop_backend_status',
    'desktop_backend_status',
    'desktop_update_version',
  ]);
});

test('the outcome waits for a slow version answer', async ({ page }) => {
  await installFakeShell(page, {
    commands: { desktop_backend_status: [ready], desktop_update_version: ['hold'] },
  });
  await page.goto('/');
  await expect.poll(async () => (await shellCalls(page)).length).toBe(2);
  await expect(page.getByText(notice)).toBeVisible();
  await settle(page, 'desktop_update_version', { value: '0.1.1' });
  await expect(page.locator('.desktop-updates')).toBeVisible();
});

test('a refused version query gives the main view without update panel', async ({ page }) => {
  await installFakeShell(page, {
    commands: { desktop_backend_status: [ready], desktop_update_version: [{ refuse: 'indisponible' }] },
  });
  await page.goto('/');
  await expect(page.locator('main.hud-shell')).toBeVisible();
  await expect(page.locator('.desktop-updates')).toHaveCount(0);
});

for (const { name, status, shown } of [
  {
    name: 'the service message',
    status: { value: { state: 'failed', message: 'Le port 8100 est déjà utilisé par un autre programme.' } },
    shown: 'Le port 8100 est déjà utilisé par un autre programme.',
  },
  {
    name: 'the start failure when the shell refuses the status command',
    status: { refuse: 'Commande refusée' },
    shown: 'Impossible de démarrer le service local.',
  },
]) {
  test(`the start-up error screen shows ${name}, with the update panel below`, async ({ page }) => {
    await installFakeShell(page, {
      commands: { desktop_backend_status: [status], desktop_update_version: [{ value: '0.1.1' }] },
    });
    await page.goto('/');
    const screen = page.locator('main.desktop-startup');
    await expect(screen.getByRole('alert')).toHaveText(shown);
    await expect(screen.locator('> p[role="alert"] + .desktop-updates')).toBeVisible();
    await expect(page.locator('.hud-shell')).toHaveCount(0);
  });
}

test('a service still starting after 30 s gives the time-out text', async ({ page }) => {
  // paused: on a loaded machine real time must not add to the fake 30 s
  const start = Date.parse('2026-01-01T12:00:00Z');
  await page.clock.install({ time: start });
  await page.clock.pauseAt(start + 1_000);
  await installFakeShell(page, {
    commands: { desktop_backend_status: [starting], desktop_update_version: [{ value: null }] },
  });
  await page.goto('/');
  await expect(page.getByText(notice)).toBeVisible();
  await page.clock.runFor(29_000);
  await expect(page.getByText(notice)).toBeVisible();
  await page.clock.runFor(1_500);
  await expect(page.getByRole('alert')).toHaveText(timeoutText);
  const statusQueries = (await shellCalls(page)).filter(
    ({ command }) => command === 'desktop_backend_status',
  );
  expect(statusQueries.length).toBeLessThanOrEqual(201);
  expect(statusQueries.length).toBeGreaterThan(150);
});
