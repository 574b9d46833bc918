// The browser console end to end on one machine: the real veltrix-cloud with SQLite in a temp
// folder, a scripted device speaking the desktop's console protocol over HTTP, and Debian's
// headless Chromium on the pages.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, newPage, signIn, signInAndSeeNoDevice } from './support/browser.js';
import { ScriptedDevice, serialPort, tcpClientPort } from './support/device.js';
import { CloudService } from './support/service.js';

const ANN = { email: 'ann@example.org', name: 'ann', password: 'ann-password-1' };
const BOB = { email: 'bob@example.org', name: 'bob', password: 'bob-password-1' };
const CID = 'c0ffee00-1111-4222-8333-444455556666';

let service;
let browser;
let device;
let page;

before(async () => {
  service = new CloudService();
  await service.start();
  service.addUser(ANN.email, ANN.name, ANN.password);
  service.addUser(BOB.email, BOB.name, BOB.password);
  device = new ScriptedDevice(service, {
    cid: CID,
    ports: [serialPort('ser-0', '/dev/ttyUSB0'), tcpClientPort('tcpc-1', '192.168.1.50', 502)],
  });
  await device.signIn(ANN.email, ANN.password);
  browser = await launchBrowser();
});

after(async () => {
  await device?.stop();
  await browser?.close();
  await service?.stop();
});

const pane = (key) => page.locator(`section.pane[data-port="${key}"]`);

describe('signed in as the device owner', () => {
  test('a wrong password is refused on the page; the right one opens the devices page', async () => {
    page = await newPage(browser);
    await page.goto(`${service.baseUrl}/index.html`);
    await page.locator('#sign-in-form').getByLabel('E-mail address').fill(ANN.email);
    await page.locator('#sign-in-form').getByLabel('Password').fill('not the password');
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.getByRole('alert').filter({ hasText: 'Wrong e-mail address or password.' }).waitFor();
    await signIn(page, service.baseUrl, ANN.email, ANN.password);
    const cookie = (await page.context().cookies()).find((c) => c.name === 'vtx_session');
    assert.ok(cookie.httpOnly);
    assert.equal(cookie.sameSite, 'Strict');
  });

  test('the devices page lists the device with presence, host, version and its ports', async () => {
    const card = page.locator(`article.device[data-cid="${CID}"]`);
    await card.waitFor();
    const text = await card.innerText();
    for (const expected of ['bench-pc', 'Online', 'lab-bench-07', 'Veltrix 3.2.0', '/dev/ttyUSB0', '115,200 baud',
                            'TCP Client 192.168.1.50:502'])
      assert.ok(text.includes(expected), `"${expected}" missing from: ${text}`);
  });

  test('the device is watched only while its page is open', async () => {
    assert.equal((await device.heartbeat()).watching, false);
    await page.locator(`article.device[data-cid="${CID}"] h2 a`).click();
    await pane('ser-0').waitFor();
    await assert.doesNotReject(waitFor(async () => (await device.heartbeat()).watching === true));
  });

  test('lines written by the device appear, received and sent told apart, with their times', async () => {
    await device.upload('ser-0', ['OK\r\n', '+CSQ: 21,99\r\n']);
    await device.upload('ser-0', ['AT+CSQ\r\n'], 'tx');
    const chunks = pane('ser-0').locator('.chunk');
    await waitFor(async () => (await chunks.count()) === 3);
    assert.deepEqual(await chunks.evaluateAll((nodes) => nodes.map((n) => [n.className, n.querySelector('.dir').textContent,
                                                                          n.querySelector('.text').textContent])),
                     [['chunk rx', 'RX', 'OK\r\n'], ['chunk rx', 'RX', '+CSQ: 21,99\r\n'], ['chunk tx', 'TX', 'AT+CSQ\r\n']]);
    assert.match(await chunks.first().locator('time').innerText(), /^\d\d:\d\d:\d\d\.\d{3}$/);
    assert.equal(await pane('tcpc-1').locator('.chunk').count(), 0, 'traffic of one port stays in its pane');
  });

  test('device text is shown as text, never as markup', async () => {
    await device.upload('ser-0', ['<img src=x onerror="window.pwned=1"><b>bold</b>']);
    await pane('ser-0').locator('.chunk .text', { hasText: '<b>bold</b>' }).waitFor();
    assert.equal(await pane('ser-0').locator('.chunk img, .chunk b').count(), 0);
    assert.equal(await page.evaluate(() => window.pwned), undefined);
  });

  test('"AT" with CR LF typed in the page arrives at the device byte for byte, and hex too', async () => {
    device.startPolling();
    const form = pane('ser-0').locator('form.send');
    await form.getByLabel('Line ending').selectOption('crlf');
    await form.getByLabel('Data').fill('AT');
    await form.getByLabel('Data').press('Enter');
    await pane('ser-0').locator('.outcomes li.succeeded', { hasText: 'Send text: succeeded.' }).waitFor();
    assert.deepEqual([...device.written.get('ser-0')], [0x41, 0x54, 0x0d, 0x0a]);

    await form.getByLabel('Format').selectOption('hex');
    await form.getByLabel('Data').fill('01 03 00 00 00 0a c5 cd');
    await form.getByRole('button', { name: 'Send' }).click();
    await pane('ser-0').locator('.outcomes li.succeeded', { hasText: 'Send hex: succeeded.' }).waitFor();
    assert.equal(device.written.get('ser-0').subarray(4).toString('hex'), '01030000000ac5cd');

    await form.getByLabel('Data').fill('41 5');
    await form.getByRole('button', { name: 'Send' }).click();
    await pane('ser-0').locator('.outcomes li.failed', { hasText: 'Hex needs pairs of digits' }).waitFor();
    assert.equal(device.written.get('ser-0').length, 12, 'a malformed hex text is not sent');
  });

  test('close and open change the port on the device and in the page', async () => {
    const p = pane('ser-0');
    await p.getByRole('button', { name: 'Close' }).click();
    await p.locator('.outcomes li.succeeded', { hasText: 'Close: succeeded.' }).waitFor();
    await p.locator('.pane-head .state-closed', { hasText: 'closed' }).waitFor();
    assert.equal(device.port('ser-0').is_open, false);
    assert.ok(await p.getByRole('button', { name: 'Open' }).isEnabled());

    await p.locator('form.send').getByLabel('Format').selectOption('text');
    await p.locator('form.send').getByLabel('Data').fill('AT');
    await p.locator('form.send').getByLabel('Data').press('Enter');
    await p.locator('.outcomes li.failed', { hasText: 'failed with port_closed' }).waitFor();

    await p.getByRole('button', { name: 'Open' }).click();
    await p.locator('.outcomes li.succeeded', { hasText: 'Open: succeeded.' }).waitFor();
    await p.locator('.pane-head .state-open', { hasText: 'open' }).waitFor();
    assert.equal(device.port('ser-0').is_open, true);
  });

  test('serial parameters go to the device; a TCP port offers none', async () => {
    const p = pane('ser-0');
    await p.locator('summary', { hasText: 'Serial parameters' }).click();
    await p.getByLabel('Baud rate').fill('9600');
    await p.getByLabel('Parity').selectOption('even');
    await p.getByRole('button', { name: 'Apply' }).click();
    await p.locator('.outcomes li.succeeded', { hasText: 'Serial parameters: succeeded.' }).waitFor();
    const sent = device.results.at(-1).command;
    assert.deepEqual(sent.payload, { baud_rate: 9600, parity: 'even' });
    await p.locator('.pane-stats', { hasText: '9,600 baud' }).waitFor();
    assert.equal(await pane('tcpc-1').locator('details.params').isVisible(), false);
  });

  test('a denied permission says which switch the owner has to turn on', async () => {
    device.allowSend = false;
    device.allowControl = false;
    const p = pane('ser-0');
    await p.locator('form.send').getByLabel('Data').fill('AT');
    await p.locator('form.send').getByLabel('Data').press('Enter');
    await p.locator('.outcomes li.failed', { hasText: 'failed with permission_denied' })
      .filter({ hasText: 'switch on "Allow Remote Send"' }).waitFor();
    await p.getByRole('button', { name: 'Close' }).click();
    await p.locator('.outcomes li.failed', { hasText: 'switch on "Allow Remote Port Control"' }).waitFor();
    assert.equal(device.port('ser-0').is_open, true);
    device.allowSend = true;
    device.allowControl = true;
  });

  test('request snapshot succeeds and brings the new counters', async () => {
    device.port('ser-0').rx_bytes = 4242;
    await page.getByRole('button', { name: 'Request snapshot' }).click();
    await page.locator('#device-outcomes li.succeeded', { hasText: 'Request snapshot: succeeded.' }).waitFor();
    await pane('ser-0').locator('.pane-stats', { hasText: 'Rx 4,242 B' }).waitFor();
  });

  test('the pane follows new traffic, stops when scrolled up, and clear empties it', async () => {
    const box = pane('ser-0').locator('.traffic');
    await device.upload('ser-0', Array.from({ length: 80 }, (_, i) => `line ${i}\r\n`));
    await pane('ser-0').locator('.chunk .text', { hasText: 'line 79' }).waitFor();
    await waitFor(() => box.evaluate((b) => b.scrollHeight - b.scrollTop - b.clientHeight < 30));
    await box.evaluate((b) => { b.scrollTop = 0; });
    await pane('ser-0').getByRole('button', { name: 'Jump to latest' }).waitFor();
    await device.upload('ser-0', ['after scrolling up\r\n']);
    await pane('ser-0').locator('.chunk .text', { hasText: 'after scrolling up' }).waitFor();
    assert.equal(await box.evaluate((b) => b.scrollTop), 0, 'a reader who scrolled up stays where they are');
    await pane('ser-0').getByRole('button', { name: 'Jump to latest' }).click();
    await device.upload('ser-0', ['following again\r\n']);
    await pane('ser-0').locator('.chunk .text', { hasText: 'following again' }).waitFor();
    await waitFor(() => box.evaluate((b) => b.scrollHeight - b.scrollTop - b.clientHeight < 30));
    await pane('ser-0').getByRole('button', { name: 'Clear' }).click();
    assert.equal(await pane('ser-0').locator('.chunk').count(), 0);
  });

  // Texts are "n<i>" padded to 10 characters, numbered across the batches; each batch is shown
  // in full before the next arrives.
  const bounds = [
    { name: 'one burst beyond the bound keeps its newest chunks', maxChunks: 100, maxChars: 1e6, batches: [1000], first: 900, last: 999 },
    { name: 'later batches drop a whole page and part of the next', maxChunks: 100, maxChars: 1e6, batches: [150, 70], first: 120, last: 219 },
    { name: 'a bound in characters', maxChunks: 1000, maxChars: 300, batches: [25, 25], first: 20, last: 49 },
  ];
  for (const c of bounds) {
    test(`the pane keeps a bounded number of chunks, in order: ${c.name}`, async () => {
      const shown = await page.evaluate(async ({ maxChunks, maxChars, batches }) => {
        const { TrafficView } = await import('/js/trafficview.js');
        const box = document.createElement('div');
        box.className = 'traffic';
        document.body.append(box);
        const view = new TrafficView(box, { maxChunks, maxChars });
        let n = 0;
        for (const size of batches) {
          view.append(Array.from({ length: size }, () => ({ event_type: 'rx', payload_text: `n${n++}`.padEnd(10), client_time: 0 })));
          await new Promise((resolve) => { const wait = () => (view.pending.length ? requestAnimationFrame(wait) : resolve()); wait(); });
        }
        const texts = [...box.querySelectorAll('.chunk .text')].map((t) => Number(t.textContent.slice(1)));
        box.remove();
        return texts;
      }, c);
      assert.deepEqual(shown, Array.from({ length: c.last - c.first + 1 }, (_, i) => c.first + i));
    });
  }

  test('the pages raised no script or policy errors', () => {
    assert.deepEqual(page.problems, []);
  });
});

describe('another account', () => {
  test('sees no device, and the first account\'s device, traffic and commands stay out of reach', async () => {
    const other = await newPage(browser);
    await signInAndSeeNoDevice(other, service.baseUrl, BOB.email, BOB.password, CID);
    const api = async (method, path, body) => other.evaluate(async ([m, p, b]) => {
      const r = await fetch(p, { method: m, headers: { 'X-Veltrix-Request': '1', 'Content-Type': 'application/json' },
                                 body: b ? JSON.stringify(b) : undefined });
      return [r.status, (await r.json()).code];
    }, [method, path, body]);
    assert.deepEqual(await api('GET', `/api/v3/web/devices/${CID}/traffic?after=0`), [404, 'device_not_found']);
    assert.deepEqual(await api('POST', `/api/v3/web/devices/${CID}/commands`,
                               { command: 'send_text', port_key: 'ser-0', payload: { text: 'x' } }), [404, 'device_not_found']);
    const annCommand = device.results[0].command.command_id;
    assert.deepEqual(await api('GET', `/api/v3/web/commands/${annCommand}`), [404, 'command_not_found']);
    await other.context().close();
  });
});

describe('account pages', () => {
  test('register with an e-mailed code, then sign out ends the session on the service', async () => {
    const p = await newPage(browser);
    await p.goto(`${service.baseUrl}/index.html`);
    await p.getByRole('link', { name: 'Register with a code' }).click();
    const form = p.locator('#register-form');
    await form.getByLabel('E-mail address').fill('cy@example.org');
    await p.getByRole('button', { name: 'Send code' }).click();
    await p.getByRole('alert').filter({ hasText: 'A registration code has been sent' }).waitFor();
    const code = await service.waitForLog(/cy@example\.org\D*(\d{6})/);
    await form.getByLabel('Code from the e-mail').fill(code);
    await form.getByLabel('User name').fill('cy');
    await form.getByLabel('Password (at least 8 characters)').fill('cy-password-1');
    await p.getByRole('button', { name: 'Register and sign in' }).click();
    await p.waitForURL('**/devices.html');
    await p.locator('#who', { hasText: 'cy@example.org' }).waitFor();

    const cookie = (await p.context().cookies()).find((c) => c.name === 'vtx_session');
    await p.getByRole('button', { name: 'Sign out' }).click();
    await p.waitForURL('**/index.html');
    const after = await service.call('GET', '/api/v3/web/devices', undefined, { Cookie: `vtx_session=${cookie.value}` });
    assert.equal(after.status, 401, 'the old cookie no longer opens anything');
    await p.goto(`${service.baseUrl}/devices.html`);
    await p.waitForURL(/index\.html\?next=/);
    await p.context().close();
  });

  test('the traffic page shows this month\'s use, the limits, purchased traffic and how to get more', async () => {
    service.admin(['quota', 'add', ANN.email, '1073741824']);
    const p = await newPage(browser);
    await signIn(p, service.baseUrl, ANN.email, ANN.password);
    await p.goto(`${service.baseUrl}/telemetry/traffic`);
    await p.locator('#purchased', { hasText: '1 GiB' }).waitFor();
    const text = await p.locator('main').innerText();
    for (const expected of ['Upload (device to browser)', 'Download (browser to device)', 'Free limit', '1 GiB',
                            '100 MiB', `veltrix-cloud quota add ${ANN.email} BYTES`])
      assert.ok(text.includes(expected), `"${expected}" missing from: ${text}`);
    assert.deepEqual(p.problems, []);
    await p.context().close();
  });

  test('pages fit a phone screen without sideways scrolling and work by keyboard', async () => {
    const p = await newPage(browser, { width: 390, height: 844 });
    await p.goto(`${service.baseUrl}/index.html`);
    await waitFor(() => p.evaluate(() => document.activeElement?.name === 'email'));
    await p.keyboard.type(ANN.email);
    await p.keyboard.press('Tab');
    await p.keyboard.type(ANN.password);
    await p.keyboard.press('Enter');
    await p.waitForURL('**/devices.html');
    for (const path of ['/devices.html', `/device.html?cid=${CID}`, '/telemetry/traffic']) {
      await p.goto(service.baseUrl + path);
      await p.locator('#who', { hasText: ANN.email }).waitFor();
      const overflow = await p.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `${path} is ${overflow} px wider than the screen`);
    }
    assert.deepEqual(p.problems, []);
    await p.context().close();
  });
});

async function waitFor(condition, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error('condition not met in time');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
