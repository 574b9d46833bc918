// Byte to browser with the real desktop app: lines written to a socat pseudo-terminal that the
// `veltrix` binary (offscreen, signed in, console on, its own timers: uploads every 2 s) has open
// in its first panel, against the real veltrix-cloud (SQLite in a temporary folder) and a device
// page in Debian's headless Chromium. For every line the time from its write to the pty to its
// text in the page (a MutationObserver on the pane) is taken, on the one clock of this machine.
//
// Usage: bench/web/desktop.sh [BUILD_DIR] [SAMPLES]
import { launchBrowser, newPage, signIn } from '../../tests/web/support/browser.js';
import { DesktopApp, PtyDevice } from '../../tests/web/support/desktop.js';
import { CloudService } from '../../tests/web/support/service.js';

const samples = Number(process.argv[2] || 20);
const CID = '6571a2b3-1f2e-0001-a09a-0123456789ab';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];

const service = new CloudService();
await service.start();
service.addUser('bench@example.org', 'bench', 'bench-password');
const pty = new PtyDevice();
await pty.start();
const app = new DesktopApp(service, { cid: CID });
await app.signIn('bench@example.org', 'bench-password');
app.start(pty.path);
const browser = await launchBrowser();
try {
  const page = await newPage(browser, { width: 1280, height: 900 });
  await signIn(page, service.baseUrl, 'bench@example.org', 'bench-password');
  // The app binds its device once its token is refreshed.
  for (let ok = false; !ok;) {
    await page.goto(`${service.baseUrl}/device.html?cid=${CID}`);
    ok = await page.locator('#device-presence.online').waitFor({ timeout: 3000 }).then(() => true, () => false);
  }
  // The pane comes with the first snapshot, which the app uploads once it hears that it is
  // watched: at its next heartbeat or poll (every 20 s at most).
  await page.locator('section.pane[data-port="ser-0"]').waitFor({ timeout: 60000 });
  await page.evaluate(() => {
    window.seen = {};
    new MutationObserver((records) => {
      const now = Date.now();
      for (const r of records)
        for (const n of r.addedNodes)
          for (const m of (n.textContent || '').matchAll(/#(\d+)#/g)) if (!(m[1] in window.seen)) window.seen[m[1]] = now;
    }).observe(document.querySelector('section.pane[data-port="ser-0"] .traffic'), { childList: true, subtree: true });
  });

  const written = {};
  for (let i = 0; i < samples; i += 1) {
    await sleep(200 + Math.random() * 800);
    await pty.write(`sample #${i}# ${'x'.repeat(40)}\r\n`);
    written[i] = Date.now();
  }
  await page.waitForFunction((n) => Object.keys(window.seen).length >= n, samples, { timeout: 15000 }).catch(() => {});
  const seen = await page.evaluate(() => window.seen);
  const latencies = Object.keys(written).map((i) => (seen[i] ?? Infinity) - written[i]).sort((a, b) => a - b);
  const missing = latencies.filter((l) => !Number.isFinite(l)).length;
  console.log(`byte to browser with the desktop app, ${samples} lines: p50 ${pct(latencies, 50)} ms,`
    + ` p95 ${pct(latencies, 95)} ms, max ${latencies.at(-1)} ms, missing ${missing}`);
  if (missing || !app.running) process.exitCode = 1;
} finally {
  await browser.close();
  await app.dispose();
  await pty.stop();
  await service.stop();
}
