// The real Veltrix desktop app, offscreen, with a socat pseudo-terminal as its device.
//
// PtyDevice: socat makes a pseudo-terminal whose path the app opens; what the device "writes"
// goes into socat's standard input, what the app sends comes out of its standard output, byte
// for byte.
//
// DesktopApp: the `veltrix` binary in a temporary home (XDG_CONFIG_HOME and HOME) whose settings
// store says what a user's would after "Keep me signed in" and "Cloud Console": the account, its
// refresh token in the store's protected form, the console switched on and the remote
// permissions as given. The refresh token comes from signing in through the service's API with
// the app's client id, as the sign-in dialog does.
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// Resolves when the child exits; never rejects.
function exited(child) {
  return child.exitCode !== null || child.signalCode !== null
    ? Promise.resolve()
    : new Promise((resolve) => child.once('exit', resolve));
}

export class PtyDevice {
  constructor() {
    this.dir = mkdtempSync(join(tmpdir(), 'vtx-pty-'));
    this.path = join(this.dir, 'ttyV0');
    this.received = Buffer.alloc(0);
    this.listeners = new Set();
  }

  async start(timeoutMs = 10000) {
    this.socat = spawn('socat', [`pty,raw,echo=0,link=${this.path}`, 'STDIO'], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.socat.stdout.on('data', (d) => {
      this.received = Buffer.concat([this.received, d]);
      for (const listener of this.listeners) listener();
    });
    let log = '';
    this.socat.stderr.on('data', (d) => { log += d.toString(); });
    const deadline = Date.now() + timeoutMs;
    while (!existsSync(this.path)) {
      if (this.socat.exitCode !== null || Date.now() > deadline) throw new Error(`socat made no pseudo-terminal: ${log}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  // The device writes these bytes to the line; resolves once socat has taken them.
  write(data) {
    return new Promise((resolve, reject) => this.socat.stdin.write(data, (e) => (e ? reject(e) : resolve())));
  }

  // Resolves with everything received once at least `count` bytes came after `from`.
  waitForBytes(count, from = 0, timeoutMs = 15000) {
    return new Promise((resolve, reject) => {
      const check = () => {
        if (this.received.length - from < count) return;
        clearTimeout(timer);
        this.listeners.delete(check);
        resolve(this.received.subarray(from));
      };
      const timer = setTimeout(() => {
        this.listeners.delete(check);
        reject(new Error(`the device received ${this.received.subarray(from).toString('hex')}, expected ${count} bytes`));
      }, timeoutMs);
      this.listeners.add(check);
      check();
    });
  }

  async stop() {
    if (this.socat) {
      this.socat.stdin.end();
      this.socat.kill('SIGTERM');
      await exited(this.socat);
    }
    rmSync(this.dir, { recursive: true, force: true });
  }
}

// The settings store keeps the refresh token XORed with a SHA-256 keystream of the seed
// "<AccountTokenKey>:<ValueD as a number>", in Base64. The client id in ValueD is no number, so
// the number is 0.
const TOKEN_KEY = 'BPO.r9.ecjvcut.1r6o4n';

export function protectToken(token, seed = `${TOKEN_KEY}:0`) {
  const data = Buffer.from(token, 'utf8');
  const seedBytes = Buffer.from(seed, 'utf8');
  let stream = Buffer.alloc(0);
  let block = seedBytes;
  while (stream.length < data.length) {
    block = createHash('sha256').update(Buffer.concat([block, seedBytes])).digest();
    stream = Buffer.concat([stream, block]);
  }
  return Buffer.from(data.map((b, i) => b ^ stream[i])).toString('base64');
}

// A QSettings INI value: text with characters that INI or QSettings would read differently quoted.
function iniValue(value) {
  const text = String(value);
  return /^[\w./@+:-]*$/.test(text) ? text : `"${text.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"`;
}

export class DesktopApp {
  // service: a started CloudService; cid: the installation's client id.
  constructor(service, { cid, binary = process.env.VTX_APP_BINARY, intervals } = {}) {
    if (!binary) throw new Error('VTX_APP_BINARY must be set');
    this.service = service;
    this.cid = cid;
    this.binary = binary;
    this.intervals = intervals;
    this.home = mkdtempSync(join(tmpdir(), 'vtx-app-'));
    this.store = join(this.home, 'MORVENT', 'Veltrix.conf');
    this.log = '';
  }

  // Signs in through the service's API as the sign-in dialog does, and writes the settings
  // store as the app leaves it signed in with "Keep me signed in" and the console switched on.
  async signIn(email, password, { allowSend = false, allowPortControl = false } = {}) {
    const r = await this.service.call('POST', '/api/v3/account/login', { email, password, cid: this.cid });
    if (r.status !== 200 || !r.json.refresh_token) throw new Error(`sign-in failed: ${r.status} ${r.text}`);
    const user = r.json.user || {};
    mkdirSync(join(this.home, 'MORVENT'), { recursive: true, mode: 0o700 });
    const settings = {
      CONFIG_FILE_PATH: join(this.home, 'data'),
      ValueD: this.cid,
      AccountUserId: user.id,
      AccountEmail: user.email,
      AccountUsername: user.username,
      AccountRememberMe: true,
      AccountRefreshToken: protectToken(r.json.refresh_token),
      LastCloudConsole: true,
      CloudConsoleAllowRemoteSend: allowSend,
      CloudConsoleAllowPortControl: allowPortControl,
    };
    const lines = Object.entries(settings).map(([k, v]) => `${k}=${iniValue(v)}`);
    writeFileSync(this.store, `[General]\n${lines.join('\n')}\n`, { mode: 0o600 });
  }

  // Changes one key of the stored settings while the app is not running, keeping what the app
  // wrote itself (a refreshed token, for one).
  setStored(key, value) {
    const lines = readFileSync(this.store, 'utf8').split('\n');
    const at = lines.findIndex((l) => l.startsWith(`${key}=`));
    if (at >= 0) lines[at] = `${key}=${iniValue(value)}`;
    else lines.splice(lines.indexOf('[General]') + 1, 0, `${key}=${iniValue(value)}`);
    writeFileSync(this.store, lines.join('\n'));
  }

  // Starts the app with the serial port `portPath` opened in its first panel.
  start(portPath) {
    const env = { ...process.env, XDG_CONFIG_HOME: this.home, HOME: this.home, QT_QPA_PLATFORM: 'offscreen',
                  VTX_HOST: this.service.baseUrl, LANG: 'C.UTF-8' };
    delete env.VTX_QUIT_AFTER_MS;
    if (this.intervals) env.VTX_CONSOLE_INTERVALS_MS = this.intervals;
    else delete env.VTX_CONSOLE_INTERVALS_MS;
    this.process = spawn(this.binary, [portPath], { env, cwd: this.home, stdio: ['ignore', 'pipe', 'pipe'] });
    const keep = (d) => { this.log = (this.log + d.toString()).slice(-20000); };
    this.process.stdout.on('data', keep);
    this.process.stderr.on('data', keep);
  }

  get running() {
    return !!this.process && this.process.exitCode === null && this.process.signalCode === null;
  }

  async stop() {
    if (this.running) {
      const done = exited(this.process);
      this.process.kill('SIGTERM');
      await done;
    }
  }

  async dispose() {
    await this.stop();
    rmSync(this.home, { recursive: true, force: true });
  }
}
