// The browser console's page side, measured in Debian's headless Chromium against the real
// veltrix-cloud (SQLite in a temporary folder) and a scripted device on 127.0.0.1.
//
// 1. Byte to browser: lines "arrive" at the device at random moments; the device uploads what it
//    has every 2 s as the desktop app does; the time from a line's arrival to its text in the
//    page is taken for every line.
// 2. 1 MB in view: a megabyte of traffic reaches one pane as fast as the service hands it out,
//    then the reader scrolls through it; every frame's length is recorded in the page.
// 3. The view alone: the same megabyte handed straight to the pane's view, twice.
//
// Usage: bench/web/run.sh [BUILD_DIR] [SAMPLES]
import { launchBrowser, newPage, signIn } from '../../tests/web/support/browser.js';
import { ScriptedDevice, serialPort } from '../../tests/web/support/device.js';
import { CloudService } from '../../tests/web/support/service.js';

const samples = Number(process.argv[2] || 60);
const UPLOAD_MS = 2000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];

const service = new CloudService();
await service.start();
service.addUser('bench@example.org', 'bench', 'bench-password');
const device = new ScriptedDevice(service, { cid: 'bench-device-0001', ports: [serialPort('ser-0', '/dev/ttyUSB0')] });
await device.signIn('bench@example.org', 'bench-password');
const browser = await launchBrowser();
const page = await newPage(browser, { width: 1280, height: 900 });
await signIn(page, service.baseUrl, 'bench@example.org', 'bench-password');
await page.goto(`${service.baseUrl}/device.html?cid=${device.cid}`);
await page.locator('section.pane[data-port="ser-0"]').waitFor();

// --- 1. byte to browser -------------------------------------------------------------------
await page.evaluate(() => {
  window.seen = {};
  window.observer = new MutationObserver((records) => {
    const now = Date.now();
    for (const r of records)
      for (const n of r.addedNodes) {
        for (const m of (n.textContent || '').matchAll(/#(\d+)#/g)) if (!(m[1] in window.seen)) window.seen[m[1]] = now;
      }
  });
  window.observer.observe(document.querySelector('section.pane[data-port="ser-0"] .traffic'), { childList: true, subtree: true });
});
const arrived = {};
let queue = [];
let uploading = true;
const uploader = (async () => {
  while (uploading) {
    await sleep(UPLOAD_MS);
    if (!queue.length) continue;
    const batch = queue;
    queue = [];
    await device.upload('ser-0', batch);
  }
})();
for (let i = 0; i < samples; i += 1) {
  await sleep(200 + Math.random() * 600);
  arrived[i] = Date.now();
  queue.push(`sample #${i}# ${'x'.repeat(40)}\r\n`);
}
await sleep(UPLOAD_MS + 2000);
uploading = false;
await uploader;
const seen = await page.evaluate(() => window.seen);
const latencies = Object.keys(arrived).map((i) => (seen[i] ?? Infinity) - arrived[i]).sort((a, b) => a - b);
const missing = latencies.filter((l) => !Number.isFinite(l)).length;
console.log(`byte to browser, ${samples} lines, uploads every ${UPLOAD_MS} ms:`
  + ` p50 ${pct(latencies, 50)} ms, p95 ${pct(latencies, 95)} ms, max ${latencies.at(-1)} ms, missing ${missing}`);

// Without the app's 2 s upload wait: from the device's upload being accepted to the text on the page.
const pageSide = [];
for (let i = 0; i < samples; i += 1) {
  await sleep(Math.random() * 600);
  const id = 100000 + i;
  const t0 = Date.now();
  await device.upload('ser-0', [`upload #${id}#\r\n`]);
  await page.waitForFunction((k) => k in window.seen, String(id), { polling: 'raf' });
  pageSide.push((await page.evaluate((k) => window.seen[k], String(id))) - t0);
}
pageSide.sort((a, b) => a - b);
console.log(`upload to page text: p50 ${pct(pageSide, 50)} ms, p95 ${pct(pageSide, 95)} ms, max ${pageSide.at(-1)} ms`);

// --- 2. 1 MB in view ------------------------------------------------------------------------
await page.evaluate(() => window.observer.disconnect());
async function megabyte(label, chunkBytes) {
  await page.locator('section.pane[data-port="ser-0"]').getByRole('button', { name: 'Clear' }).click();
  await page.evaluate(() => {
    window.frames_ = [];
    let last = performance.now();
    window.long_ = [];
    const tick = (t) => {
      window.frames_.push(t - last);
      if (t - last > 50) window.long_.push([Math.round(t - last), document.querySelectorAll('.chunk').length, window.phase_]);
      last = t;
      if (window.recording) requestAnimationFrame(tick);
    };
    window.phase_ = 'arriving';
    // Long animation frames as the renderer saw them: time spent in scripts and in style and
    // layout, as opposed to a frame that was late because the process did not get the processor.
    window.loaf_ = [];
    window.loafObserver?.disconnect();
    window.loafObserver = new PerformanceObserver((list) => {
      for (const e of list.getEntries())
        window.loaf_.push([Math.round(e.duration), Math.round(e.blockingDuration),
                           Math.round(e.scripts.reduce((sum, x) => sum + x.duration, 0)),
                           Math.round(e.startTime + e.duration - (e.styleAndLayoutStart || e.renderStart)), window.phase_,
                           // the longest script: what started it, its time and the layout it forced
                           ...[...e.scripts].sort((a, b) => b.duration - a.duration).slice(0, 1)
                             .map((x) => `${x.invoker} ${Math.round(x.duration)}/${Math.round(x.forcedStyleAndLayoutDuration)}`)]);
    });
    window.loafObserver.observe({ type: 'long-animation-frame', buffered: false });
    window.recording = true;
    requestAnimationFrame(tick);
  });
  const line = 'RX 0123456789 ABCDEFGHIJ abcdefghij 0123456789 ABCDEFGHIJ abcdefghij 01234\r\n'; // 80 bytes
  const chunk = line.repeat(Math.ceil(chunkBytes / line.length)).slice(0, chunkBytes - 7);
  const count = Math.ceil((1024 * 1024) / chunkBytes);
  const perRequest = Math.max(1, Math.min(256, Math.floor((200 * 1024) / chunkBytes)));
  const t0 = Date.now();
  for (let sent = 0; sent < count; sent += perRequest) {
    const n = Math.min(perRequest, count - sent);
    await device.upload('ser-0', Array.from({ length: n }, (_, k) => `${String(sent + k).padStart(6, '0')}${chunk}\n`));
  }
  const box = page.locator('section.pane[data-port="ser-0"] .traffic');
  await page.waitForFunction((c) => document.querySelectorAll('section.pane[data-port="ser-0"] .chunk').length >= Math.min(c, 5000),
                             count, { polling: 200, timeout: 120000 });
  const shownAfter = Date.now() - t0;
  // The reader scrolls through the whole megabyte, a screen at a time, then jumps back to the end.
  await box.evaluate(async (b) => {
    window.phase_ = 'scrolling';
    const step = b.clientHeight;
    for (let y = b.scrollHeight; y > 0; y -= step * 8) {
      b.scrollTop = y;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    }
    b.scrollTop = b.scrollHeight;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  });
  const stats = await page.evaluate(() => {
    window.recording = false;
    const pane = document.querySelector('section.pane[data-port="ser-0"] .traffic');
    let chars = 0;
    for (const t of pane.querySelectorAll('.chunk .text')) chars += t.textContent.length;
    const f = window.frames_.slice(1).sort((a, b) => a - b);
    return { chunks: pane.querySelectorAll('.chunk').length, chars, frames: f.length, p50: f[Math.floor(f.length / 2)], max: f.at(-1),
             over50: f.filter((x) => x > 50).length, over100: f.filter((x) => x > 100).length, long: window.long_, loaf: window.loaf_ };
  });
  console.log(`1 MB as ${count} chunks of ${chunkBytes} B (${label}): in the page after ${shownAfter} ms;`
    + ` kept ${stats.chunks} chunks, ${(stats.chars / 1048576).toFixed(2)} MiB of text;`
    + ` ${stats.frames} frames, median ${stats.p50.toFixed(1)} ms, longest ${stats.max.toFixed(1)} ms,`
    + ` over 50 ms ${stats.over50}, over 100 ms ${stats.over100}`);
  if (process.env.VTX_BENCH_VERBOSE) {
    console.log('  frames over 50 ms [ms, chunks, phase]:', JSON.stringify(stats.long));
    console.log('  long animation frames [ms, blocking, scripts, render, phase, longest script ms/forced layout ms]:', JSON.stringify(stats.loaf));
  }
}
await megabyte('the app\'s largest events', 4096);
await megabyte('short lines', 200);

// --- 3. the view alone ----------------------------------------------------------------------
// The same megabyte handed straight to a TrafficView on the pane, 500 events every 100 ms,
// without the service and the page's polling in between: what the view itself costs.
async function viewAlone(chunkBytes) {
  await page.locator('section.pane[data-port="ser-0"]').getByRole('button', { name: 'Clear' }).click();
  const r = await page.evaluate(async (size) => {
    const { TrafficView } = await import('/js/trafficview.js');
    const box = document.querySelector('section.pane[data-port="ser-0"] .traffic');
    const view = new TrafficView(box);
    const frames = [];
    let last = performance.now();
    let recording = true;
    const tick = (t) => { frames.push(t - last); last = t; if (recording) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    const loaf = [];
    const observer = new PerformanceObserver((l) => { for (const e of l.getEntries()) loaf.push(e.duration); });
    observer.observe({ type: 'long-animation-frame' });
    const line = 'RX 0123456789 ABCDEFGHIJ abcdefghij 0123456789 ABCDEFGHIJ abcdefghij 01234\r\n';
    const chunk = line.repeat(Math.ceil(size / line.length)).slice(0, size - 7);
    const count = Math.ceil((1024 * 1024) / size);
    const t0 = performance.now();
    for (let sent = 0; sent < count; sent += 500) {
      view.append(Array.from({ length: Math.min(500, count - sent) }, (_, k) => (
        { event_type: 'rx', payload_text: `${String(sent + k).padStart(6, '0')}${chunk}\n`, client_time: Date.now() })));
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    await new Promise((resolve) => { const wait = () => (view.pending.length ? requestAnimationFrame(wait) : resolve()); wait(); });
    const shown = performance.now() - t0;
    recording = false;
    observer.disconnect();
    view.clear();
    const f = frames.slice(1).sort((a, b) => a - b);
    return { count, shown, frames: f.length, max: f.at(-1), over50: f.filter((x) => x > 50).length,
             over100: f.filter((x) => x > 100).length, loaf: loaf.reduce((a, b) => a + b, 0) };
  }, chunkBytes);
  console.log(`1 MB as ${r.count} chunks of ${chunkBytes} B straight into the view: shown after ${Math.round(r.shown)} ms;`
    + ` ${r.frames} frames, longest ${r.max.toFixed(1)} ms, over 50 ms ${r.over50}, over 100 ms ${r.over100};`
    + ` long animation frames ${Math.round(r.loaf)} ms in all`);
}
for (let round = 0; round < 2; round += 1) await viewAlone(200);

await browser.close();
await service.stop();
