import { expect, type Page } from '@playwright/test';
import { installFakeShell, ready, settle, shellCalls, type Outcome } from './support/fakeShell';
import { resetService, test } from './support/service';

const texts = {
  checking: 'Recherche d’une mise à jour…',
  found: 'Une mise à jour est disponible. Terminez vos opérations avant de l’installer.',
  upToDate: 'La version 0.1.1 est à jour.',
  checkFailed: 'La recherche de mises à jour a échoué. Réessayez plus tard.',
  downloading: 'Téléchargement et vérification de la mise à jour…',
  installing: 'Installation de la mise à jour…',
  installFailed: 'La mise à jour n’a pas pu être installée. Relancez la vérification.',
};

async function openPanel(page: Page, status: Outcome = ready) {
  await installFakeShell(page, {
    commands: {
      desktop_backend_status: [status],
      desktop_update_version: [{ value: '0.1.1' }],
      desktop_check_update: ['hold'],
      desktop_install_update: ['hold'],
    },
  });
  await page.goto('/');
  const panel = page.locator('.desktop-updates');
  return {
    panel,
    check: panel.getByRole('button', { name: 'Vérifier les mises à jour' }),
    install: panel.locator('button').nth(1),
    status: panel.getByRole('status'),
  };
}

test.beforeEach(async ({ request }) => {
  await resetService(request);
});

test('check: running, found, then up to date, failed, and found again', async ({ page }) => {
  const { check, install, status } = await openPanel(page);
  await expect(status).toHaveText('Version 0.1.1');
  await expect(check).toBeEnabled();
  await expect(install).toBeHidden();

  await check.click();
  await expect(status).toHaveText(texts.checking);
  await expect(check).toBeDisabled();
  await settle(page, 'desktop_check_update', { value: '0.2.0' });
  await expect(status).toHaveText(texts.found);
  await expect(install).toBeVisible();
  await expect(install).toHaveText('Installer la version 0.2.0');
  await expect(check).toBeEnabled();
  await page.locator('.desktop-updates').screenshot({ path: 'e2e-out/shots/update-panel-offered.png' });

  await check.click();
  await expect(install).toBeHidden();
  await settle(page, 'desktop_check_update', { value: null });
  await expect(status).toHaveText(texts.upToDate);
  await expect(install).toBeHidden();

  await check.click();
  await settle(page, 'desktop_check_update', { refuse: 'Erreur réseau : délai dépassé' });
  await expect(status).toHaveText(texts.checkFailed);
  await expect(install).toBeHidden();
  await expect(check).toBeEnabled();

  await check.click();
  await settle(page, 'desktop_check_update', { value: '0.2.0' });
  await expect(install).toHaveText('Installer la version 0.2.0');
  await check.click();
  await settle(page, 'desktop_check_update', { value: 42 });
  await expect(status).toHaveText(texts.checkFailed);
  await expect(install).toBeHidden();
});

test('install: downloading, then installing with both buttons disabled', async ({ page }) => {
  const { check, install, status } = await openPanel(page);
  await check.click();
  await settle(page, 'desktop_check_update', { value: '0.2.0' });
  await install.click();
  await expect(status).toHaveText(texts.downloading);
  await expect(check).toBeDisabled();
  await expect(install).toBeDisabled();
  const calls = await shellCalls(page);
  expect(calls.at(-1)).toEqual({ command: 'desktop_install_update', args: { version: '0.2.0' } });
  await settle(page, 'desktop_install_update', { value: null });
  await expect(status).toHaveText(texts.installing);
  await expect(check).toBeDisabled();
  await expect(install).toBeDisabled();
});

test('a refused install hides the install button and lets the user check again', async ({ page }) => {
  const { check, install, status } = await openPanel(page);
  await check.click();
  await settle(page, 'desktop_check_update', { value: '0.2.0' });
  await install.click();
  await settle(page, 'desktop_install_update', {
    refuse: 'Vérifiez de nouveau les mises à jour avant de les installer.',
  });
  await expect(status).toHaveText(texts.installFailed);
  await expect(install).toBeHidden();
  await expect(check).toBeEnabled();
  await check.click();
  await settle(page, 'desktop_check_update', { value: '0.2.1' });
  await expect(install).toBeEnabled();
  await expect(install).toHaveText('Installer la version 0.2.1');
});

test('a new version that cannot start is told apart: the running one goes on', async ({ page }) => {
  const { check, install, status } = await openPanel(page);
  await check.click();
  await settle(page, 'desktop_check_update', { value: '0.2.0' });
  await install.click();
  await settle(page, 'desktop_install_update', {
    refuse: 'La nouvelle version de Velarin ne démarre pas : la version en cours continue.',
  });
  await expect(status).toHaveText('La nouvelle version n’a pas pu démarrer. Velarin reste en version 0.1.1.');
  await expect(install).toBeHidden();
  await expect(check).toBeEnabled();
});

test('the panel works the same on the start-up error screen', async ({ page }) => {
  const { panel, check, install, status } = await openPanel(page, {
    value: { state: 'failed', message: 'Le service local est introuvable.' },
  });
  await expect(page.locator('main.desktop-startup > .desktop-updates')).toBeVisible();
  await check.click();
  await settle(page, 'desktop_check_update', { value: '0.2.0' });
  await install.click();
  await settle(page, 'desktop_install_update', { value: null });
  await expect(status).toHaveText(texts.installing);
  await expect(panel.locator('button:disabled')).toHaveCount(2);
  await page.setViewportSize({ width: 900, height: 500 });
  await page.screenshot({ path: 'e2e-out/shots/startup-error.png' });
});

test('without a version the shell is never asked about updates', async ({ page }) => {
  await installFakeShell(page, {
    commands: { desktop_backend_status: [ready], desktop_update_version: [{ value: null }] },
  });
  await page.goto('/');
  await expect(page.locator('main.hud-shell')).toBeVisible();
  await expect(page.locator('.desktop-updates')).toHaveCount(0);
  const commands = (await shellCalls(page)).map(({ command }) => command);
  expect(commands.filter((command) => command.includes('check') || command.includes('install'))).toEqual([]);
});
