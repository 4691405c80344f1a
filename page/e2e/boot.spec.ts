import { expect, test } from '@playwright/test';

test('the document is French and titled Velarin', async ({ page }) => {
  await page.goto('/');
  await expect(page).toHaveTitle('Velarin');
  await expect(page.locator('html')).toHaveAttribute('lang', 'fr');
});
