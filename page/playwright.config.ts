import { defineConfig } from '@playwright/test';
import { chromiumLaunchOptions } from './e2e/chromium.mjs';

const PORT = Number(process.env.VELARIN_PAGE_PORT ?? 4173);
const PAGE_ORIGIN = `http://127.0.0.1:${PORT}`;

export default defineConfig({
  testDir: 'e2e',
  testMatch: '*.spec.ts',
  outputDir: 'e2e-out/test-results',
  workers: 1,
  retries: 0,
  forbidOnly: !!process.env.CI,
  reporter: [['list']],
  use: {
    baseURL: `${PAGE_ORIGIN}/`,
    browserName: 'chromium',
    // Debian's Chromium: nothing is downloaded
    launchOptions: chromiumLaunchOptions,
    screenshot: 'only-on-failure',
    trace: 'off',
  },
  webServer: [
    {
      command: `node e2e/static-server.mjs dist ${PORT}`,
      url: `${PAGE_ORIGIN}/`,
      reuseExistingServer: false,
      timeout: 10_000,
    },
    {
      // the page's service address is fixed at 127.0.0.1:8100: run the suite in a private network namespace
      command: `node e2e/support/service-stand-in.mjs ${PAGE_ORIGIN}`,
      url: 'http://127.0.0.1:8100/health',
      reuseExistingServer: false,
      timeout: 20_000,
      gracefulShutdown: { signal: 'SIGTERM', timeout: 5_000 },
    },
  ],
});
