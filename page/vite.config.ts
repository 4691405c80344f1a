/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

export default defineConfig({
  plugins: [preact()],
  build: {
    // the shell embeds exactly one document, one script and one stylesheet
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
      },
    },
  },
  test: {
    // a DOM only for the component tests and the files that ask for one (@vitest-environment happy-dom):
    // setting up happy-dom costs more than most logic tests themselves
    environment: 'node',
    environmentMatchGlobs: [['src/**/*.test.tsx', 'happy-dom']],
    include: ['src/**/*.test.{ts,tsx}'],
  },
});
