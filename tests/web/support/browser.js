// Debian's Chromium, headless, driven by playwright-core; nothing is downloaded. Playwright
// starts it with a fresh temporary profile (--user-data-dir) and removes it afterwards; each
// context is a separate cookie jar, so two people can sign in side by side.
import assert from 'node:assert/strict';

import { chromium } from 'playwright-core';

export async function launchBrowser() {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: process.env.VTX_CHROMIUM || '/usr/bin/chromium', headless: true, args });
}

export async function newPage(browser, viewport = { width: 1280, height: 900 }) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  page.problems = [];
  // Refused requests (401 before signing in, a wrong password) are answers, not faults; script
  // errors and Content-Security-Policy violations are.
  page.on('console', (m) => {
    if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) page.problems.push(m.text());
  });
  page.on('pageerror', (e) => page.problems.push(String(e)));
  return page;
}

// Signs in through the page as a person would.
export async function signIn(page, baseUrl, email, password) {
  await page.goto(`${baseUrl}/index.html`);
  const form = page.locator('#sign-in-form');
  await form.getByLabel('E-mail address').fill(email);
  await form.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.waitForURL('**/devices.html');
}

// Signs another account in and checks that it lists no device and that the device page of
// `cid` tells it the device is not linked to it.
export async function signInAndSeeNoDevice(page, baseUrl, email, password, cid) {
  await signIn(page, baseUrl, email, password);
  await page.locator('#no-devices').waitFor();
  assert.equal(await page.locator('article.device').count(), 0);
  await page.goto(`${baseUrl}/device.html?cid=${cid}`);
  await page.getByRole('alert').filter({ hasText: 'This device is not linked to your account.' }).waitFor();
}
