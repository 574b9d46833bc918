// The browser console against the real desktop app: the real veltrix-cloud (SQLite in a temp
// folder), the `veltrix` binary offscreen, signed in with the console on and a socat
// pseudo-terminal open in its first panel, and Debian's headless Chromium on the pages. The app's
// console timers are shortened through VTX_CONSOLE_INTERVALS_MS so that nothing waits seconds.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, newPage, signIn, signInAndSeeNoDevice } from './support/browser.js';
import { DesktopApp, PtyDevice } from './support/desktop.js';
import { CloudService } from './support/service.js';

const ANN = { email: 'ann@example.org', name: 'ann', password: 'ann-password-1' };
const BOB = { email: 'bob@example.org', name: 'bob', password: 'bob-password-1' };
const CID = '6571a2b3-1f2e-0001-a09a-0123456789ab';
// heartbeat, poll, upload, snapshot (ms)
const FAST_CONSOLE = '500,250,250,2000';

let service;
let pty;
let app;
let browser;
let page;

before(async () => {
  service = new CloudService();
  await service.start();
  service.addUser(ANN.email, ANN.name, ANN.password);
  service.addUser(BOB.email, BOB.name, BOB.password);
  pty = new PtyDevice();
  await pty.start();
  app = new DesktopApp(service, { cid: CID, intervals: FAST_CONSOLE });
  // Remote send on, port control still off: the owner has switched on only one of the two.
  await app.signIn(ANN.email, ANN.password, { allowSend: true, allowPortControl: false });
  app.start(pty.path);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await app?.dispose();
  await pty?.stop();
  await service?.stop();
});

const pane = () => page.locator('section.pane[data-port="ser-0"]');
const outcome = (kind, text) => pane().locator(`.outcomes li.${kind}`, { hasText: text });

// Fails with the app's output when it died, so a crash does not look like a slow page.
async function appAlive() {
  assert.ok(app.running, `the app exited: ${app.log}`);
}

describe('the desktop app watched and driven from the browser', () => {
  test('after signing in, the app\'s device is listed online', async () => {
    page = await newPage(browser);
    await signIn(page, service.baseUrl, ANN.email, ANN.password);
    const card = page.locator(`article.device[data-cid="${CID}"]`);
    // The app binds the device once its token is refreshed; the page lists what is bound when it loads.
    await waitFor(async () => {
      await page.reload();
      await page.locator('#devices .device, #no-devices:not(.hidden)').first().waitFor();
      return (await card.locator('.presence.online').count()) === 1;
    }, 30000);
    assert.match(await card.innerText(), /Veltrix \d+\.\d+/);
    await appAlive();
  });

  test('its device page shows the pseudo-terminal as an open serial port', async () => {
    await page.locator(`article.device[data-cid="${CID}"] h2 a`).click();
    await pane().waitFor({ timeout: 20000 });
    await pane().locator('.pane-head h2', { hasText: pty.path }).waitFor();
    await pane().locator('.pane-head .state-open', { hasText: 'open' }).waitFor();
    await pane().locator('.pane-stats', { hasText: / baud/ }).waitFor();
  });

  test('lines written by the device appear in the page as received', async () => {
    const lines = ['temperature=21.5', 'humidity=40 %', 'ready <ok> & "done"'];
    await pty.write(lines.map((l) => `${l}\r\n`).join(''));
    const received = pane().locator('.chunk.rx .text');
    await page.waitForFunction(([key, wanted]) => {
      const text = [...document.querySelectorAll(`section.pane[data-port="${key}"] .chunk.rx .text`)]
        .map((n) => n.textContent).join('');
      return wanted.every((l) => text.includes(l));
    }, ['ser-0', lines], { timeout: 20000 });
    assert.equal(await pane().locator('.chunk b, .chunk img').count(), 0);
    assert.ok((await received.count()) >= 1);
  });

  test('the devices page then lists the port from the snapshot', async () => {
    const list = await newPage(browser);
    await signIn(list, service.baseUrl, ANN.email, ANN.password);
    const row = list.locator(`article.device[data-cid="${CID}"] tbody tr`, { hasText: pty.path });
    await row.waitFor();
    assert.match(await row.innerText(), /open\s+[\d,]+\s/);
    await list.context().close();
  });

  test('"AT" with CR LF typed in the page arrives at the device byte for byte', async () => {
    const from = pty.received.length;
    const form = pane().locator('form.send');
    await form.getByLabel('Line ending').selectOption('crlf');
    await form.getByLabel('Data').fill('AT');
    await form.getByLabel('Data').press('Enter');
    await outcome('succeeded', 'Send text: succeeded.').waitFor({ timeout: 20000 });
    const got = await pty.waitForBytes(4, from);
    assert.equal(got.toString('hex'), '41540d0a');
  });

  test('with port control off, Close is refused and names the switch to turn on', async () => {
    await pane().getByRole('button', { name: 'Close' }).click();
    await outcome('failed', 'failed with permission_denied')
      .filter({ hasText: 'switch on "Allow Remote Port Control"' }).waitFor({ timeout: 20000 });
    await pane().locator('.pane-head .state-open', { hasText: 'open' }).waitFor();
    // The port still works: the device's next line still arrives.
    await pty.write('still open\r\n');
    await pane().locator('.chunk.rx .text', { hasText: 'still open' }).waitFor({ timeout: 20000 });
  });

  test('with port control on, close and open change the port in the app and in the page', async () => {
    // The owner switches "Allow Remote Port Control" on: a new run of the app with it stored.
    await app.stop();
    app.setStored('CloudConsoleAllowPortControl', true);
    app.start(pty.path);
    // Commands made before the new run has announced itself belong to the old run and fail with
    // session_mismatch; the new run's first uploaded line shows it is there.
    let attempt = 0;
    await waitFor(async () => {
      await pty.write(`restarted ${++attempt}\r\n`);
      const seen = pane().locator('.chunk.rx .text', { hasText: /restarted \d/ });
      return seen.waitFor({ timeout: 2000 }).then(() => true, () => false);
    }, 30000);

    await pane().getByRole('button', { name: 'Close' }).click();
    await outcome('succeeded', 'Close: succeeded.').waitFor({ timeout: 30000 });
    await pane().locator('.pane-head .state-closed', { hasText: 'closed' }).waitFor({ timeout: 10000 });
    // A closed port takes nothing; the page says why.
    await pane().locator('form.send').getByLabel('Data').fill('AT');
    await pane().locator('form.send').getByLabel('Data').press('Enter');
    await outcome('failed', 'failed with port_closed').waitFor({ timeout: 20000 });

    const from = pty.received.length;
    await pane().getByRole('button', { name: 'Open' }).click();
    await outcome('succeeded', 'Open: succeeded.').waitFor({ timeout: 20000 });
    await pane().locator('.pane-head .state-open', { hasText: 'open' }).waitFor({ timeout: 10000 });
    await pty.write('reopened\r\n');
    await pane().locator('.chunk.rx .text', { hasText: 'reopened' }).waitFor({ timeout: 20000 });
    await pane().locator('form.send').getByLabel('Data').fill('AT+GMR');
    await pane().locator('form.send').getByLabel('Data').press('Enter');
    assert.equal((await pty.waitForBytes(8, from)).toString('latin1'), 'AT+GMR\r\n');
    await appAlive();
  });

  test('the pages raised no script or policy errors', () => {
    assert.deepEqual(page.problems, []);
  });
});

describe('another account', () => {
  test('sees no device and cannot open the app\'s device page', async () => {
    const other = await newPage(browser);
    await signInAndSeeNoDevice(other, service.baseUrl, BOB.email, BOB.password, CID);
    assert.equal(await other.locator('section.pane').count(), 0);
    await other.context().close();
  });
});

async function waitFor(condition, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await condition())) {
    await appAlive();
    if (Date.now() > deadline) throw new Error(`condition not met in time; the app said: ${app.log}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}
