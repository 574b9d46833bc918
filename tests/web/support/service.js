// The real veltrix-cloud process on a free 127.0.0.1 port with its SQLite file in a temporary
// folder, serving the pages from the source tree.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const binary = process.env.VTX_CLOUD_BINARY;
const webDir = process.env.VTX_WEB_DIR;

export class CloudService {
  constructor(options = []) {
    if (!binary || !webDir) throw new Error('VTX_CLOUD_BINARY and VTX_WEB_DIR must be set');
    this.options = options;
    this.dir = mkdtempSync(join(tmpdir(), 'vtx-web-'));
    this.log = '';
  }

  env() {
    const env = { ...process.env };
    for (const key of Object.keys(env)) if (key.startsWith('VTX_CLOUD_')) delete env[key];
    return { ...env, XDG_DATA_HOME: join(this.dir, 'data'), VTX_CLOUD_DB: join(this.dir, 'cloud.db'),
             VTX_CLOUD_CLOCK_OFFSET_FILE: join(this.dir, 'clock-offset') };
  }

  async start() {
    this.process = spawn(binary, ['serve', '--listen', '127.0.0.1:0', '--web-dir', webDir, ...this.options],
                         { env: this.env(), cwd: this.dir, stdio: ['ignore', 'pipe', 'pipe'] });
    this.process.stderr.on('data', (d) => { this.log += d.toString(); });
    this.baseUrl = await new Promise((resolve, reject) => {
      let out = '';
      const timer = setTimeout(() => reject(new Error(`service did not start: ${this.log}`)), 15000);
      this.process.stdout.on('data', (d) => {
        out += d.toString();
        const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
        if (m) {
          clearTimeout(timer);
          resolve(m[1]);
        }
      });
      this.process.on('exit', (code) => reject(new Error(`service exited with ${code}: ${this.log}`)));
    });
    return this.baseUrl;
  }

  async stop() {
    if (this.process && this.process.exitCode === null) {
      const exited = new Promise((resolve) => this.process.on('exit', resolve));
      this.process.kill('SIGTERM');
      await exited;
    }
    rmSync(this.dir, { recursive: true, force: true });
  }

  // Moves the service's clock this many seconds ahead.
  setClockOffset(seconds) {
    writeFileSync(join(this.dir, 'clock-offset'), String(seconds));
  }

  admin(words, input = '') {
    const r = spawnSync(binary, words, { env: this.env(), cwd: this.dir, input, encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`admin ${words.join(' ')} failed: ${r.stderr}`);
    return r.stdout;
  }

  addUser(email, username, password) {
    this.admin(['user', 'add', email, username], `${password}\n`);
  }

  // Waits until the service's log has a line matching the pattern; returns its first capture.
  async waitForLog(pattern, timeoutMs = 10000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const m = pattern.exec(this.log);
      if (m) return m[1] ?? m[0];
      if (Date.now() > deadline) throw new Error(`no log line like ${pattern}: ${this.log}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  async call(method, path, body, headers = {}) {
    const init = { method, headers: { ...headers } };
    if (body !== undefined) {
      init.headers['Content-Type'] = 'application/json';
      init.body = JSON.stringify(body);
    }
    const response = await fetch(this.baseUrl + path, init);
    const text = await response.text();
    let json = {};
    try { json = JSON.parse(text); } catch (e) { json = {}; }
    return { status: response.status, json, headers: response.headers, text };
  }
}
