// Playwright drives the system's chromium: no browser is downloaded.
const { defineConfig } = require('@playwright/test');

module.exports = defineConfig({
  testDir: __dirname,
  testMatch: '*.test.js',
  outputDir: process.env.HOSTSIM_WEB_RESULTS || `${__dirname}/results`,
  timeout: 60000,
  expect: { timeout: 10000 },
  workers: 3,
  // HOSTSIM_WEB_JUNIT: where the results go as JUnit XML too, for the test workflow's closing count.
  reporter: process.env.HOSTSIM_WEB_JUNIT ? [['list'], ['junit', { outputFile: process.env.HOSTSIM_WEB_JUNIT }]] : [['list']],
  use: {
    browserName: 'chromium',
    launchOptions: {
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      // Tests run as root, where chromium's own sandbox cannot start.
      args: ['--no-sandbox'],
    },
    viewport: { width: 1280, height: 760 },
    trace: 'retain-on-failure',
  },
});
