// Makes the README's screenshots of the browser console: the devices page and one device's page
// with live traffic, against the real service and scripted devices that talk like a cellular
// modem, a Modbus TCP meter and a GPS receiver. Usage: node screenshots.js OUTPUT_DIR
// (with VTX_CLOUD_BINARY and VTX_WEB_DIR set, as scripts/web-screenshots.sh does).
import { join } from 'node:path';

import { launchBrowser, newPage, signIn } from './support/browser.js';
import { ScriptedDevice, serialPort, tcpClientPort } from './support/device.js';
import { CloudService } from './support/service.js';

const out = process.argv[2] || '.';
const service = new CloudService();
await service.start();
service.addUser('ann@example.org', 'ann', 'ann-password-1');

const spare = new ScriptedDevice(service, {
  cid: 'spare-0000-4000-8000-000000000002', name: 'field-laptop', hostname: 'field-laptop', version: '3.1.4',
  ports: [serialPort('ser-0', 'COM3', { is_open: false, baud_rate: 9600, rx_bytes: 18233, tx_bytes: 912 })],
});
// The spare laptop was last seen three hours ago.
service.setClockOffset(-3 * 3600);
await spare.signIn('ann@example.org', 'ann-password-1');
service.setClockOffset(0);

const bench = new ScriptedDevice(service, {
  cid: 'bench-0000-4000-8000-000000000001', name: 'lab-bench-07', hostname: 'lab-bench-07', version: '3.2.0',
  ports: [
    serialPort('ser-0', '/dev/ttyUSB0', { title: 'Cellular modem /dev/ttyUSB0', rx_bytes: 1840, tx_bytes: 96 }),
    tcpClientPort('tcpc-1', '192.168.1.50', 502, { title: 'Modbus meter 192.168.1.50:502', rx_bytes: 625, tx_bytes: 320 }),
    serialPort('ser-2', '/dev/ttyACM0', { title: 'GPS /dev/ttyACM0', baud_rate: 9600, rx_bytes: 48211, tx_bytes: 0 }),
  ],
});
await bench.signIn('ann@example.org', 'ann-password-1');

const browser = await launchBrowser();
const page = await newPage(browser, { width: 1280, height: 860 });
await signIn(page, service.baseUrl, 'ann@example.org', 'ann-password-1');
await page.locator('article.device').nth(1).waitFor();
await page.screenshot({ path: join(out, 'web-devices.png') });

await page.goto(`${service.baseUrl}/device.html?cid=${bench.cid}`);
await page.locator('section.pane[data-port="ser-2"]').waitFor();
bench.startPolling(200);
await bench.upload('ser-0', ['AT\r\n'], 'tx');
await bench.upload('ser-0', ['AT\r\r\nOK\r\n']);
await bench.upload('ser-0', ['AT+CSQ\r\n'], 'tx');
await bench.upload('ser-0', ['AT+CSQ\r\r\n+CSQ: 21,99\r\n\r\nOK\r\n']);
await bench.upload('ser-0', ['AT+COPS?\r\n'], 'tx');
await bench.upload('ser-0', ['AT+COPS?\r\r\n+COPS: 0,0,"Telia",7\r\n\r\nOK\r\n']);
for (let i = 0; i < 4; i += 1) {
  await bench.upload('tcpc-1', ['01 03 00 00 00 0A C5 CD '], 'tx');
  await bench.upload('tcpc-1', [`01 03 14 09 1${i} 00 00 13 8${i} 00 32 00 00 00 00 00 00 00 00 00 00 00 00 7A ${i}E `]);
}
const nmea = ['$GPGGA,101530.00,5920.1234,N,01804.5678,E,1,09,0.9,21.4,M,23.0,M,,*5C',
              '$GPRMC,101530.00,A,5920.1234,N,01804.5678,E,0.02,,131226,,,A*6B',
              '$GPGSV,3,1,10,02,45,120,38,05,62,233,41,12,18,045,33,13,30,300,36*7A'];
for (let i = 0; i < 6; i += 1) await bench.upload('ser-2', [`${nmea[i % 3]}\r\n`]);
const modem = page.locator('section.pane[data-port="ser-0"]');
await modem.locator('form.send').getByLabel('Line ending').selectOption('crlf');
await modem.locator('form.send').getByLabel('Data').fill('ATI');
await modem.locator('form.send').getByLabel('Data').press('Enter');
await modem.locator('.outcomes li.succeeded').waitFor();
// The app reports what it sent and what came back.
await bench.upload('ser-0', ['ATI\r\n'], 'tx');
await bench.upload('ser-0', ['ATI\r\r\nQuectel\r\nEG25\r\nRevision: EG25GGBR07A08M2G\r\n\r\nOK\r\n']);
await modem.locator('.chunk .text', { hasText: 'Revision' }).waitFor();
await page.locator('section.pane[data-port="ser-2"] .chunk').nth(5).waitFor();
await page.setViewportSize({ width: 1280, height: 1240 });
await page.screenshot({ path: join(out, 'web-device.png') });

const phone = await newPage(browser, { width: 390, height: 844 });
await signIn(phone, service.baseUrl, 'ann@example.org', 'ann-password-1');
await phone.goto(`${service.baseUrl}/device.html?cid=${bench.cid}`);
await phone.locator('section.pane[data-port="ser-0"]').waitFor();
await bench.upload('ser-0', ['AT+CREG?\r\n'], 'tx');
await bench.upload('ser-0', ['AT+CREG?\r\r\n+CREG: 0,1\r\n\r\nOK\r\n']);
await phone.locator('section.pane[data-port="ser-0"] .chunk').nth(1).waitFor();
await phone.screenshot({ path: join(out, 'web-device-phone.png') });

await bench.stop();
await browser.close();
await service.stop();
