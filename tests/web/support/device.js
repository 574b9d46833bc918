// A scripted device that speaks the desktop app's side of the console over HTTP: it signs in,
// binds, sends heartbeats and port snapshots, uploads traffic while watched, polls commands and
// runs them on its ports the way the app does, and posts their results.
const SEND = new Set(['send_text', 'send_hex']);
const CONTROL = new Set(['open_port', 'close_port', 'set_port_config']);

// The bytes a send command puts on the port, built as the app builds them.
export function commandBytes(command, payload) {
  if (command === 'send_text') {
    const ending = { cr: [13], lf: [10], crlf: [13, 10] }[payload.line_ending] || [];
    return Buffer.concat([Buffer.from(payload.text || '', 'utf8'), Buffer.from(ending)]);
  }
  const digits = (payload.hex || '').replace(/[^0-9a-fA-F]/g, '');
  return Buffer.from(digits.length % 2 ? `0${digits}` : digits, 'hex');
}

export class ScriptedDevice {
  constructor(service, { cid, name = 'bench-pc', hostname = 'lab-bench-07', version = '3.2.0', ports }) {
    this.service = service;
    this.cid = cid;
    this.name = name;
    this.hostname = hostname;
    this.version = version;
    this.sessionId = 'a'.repeat(32);
    this.ports = ports;          // port snapshot objects, changed in place by commands
    this.written = new Map();    // port key -> Buffer of everything sent to that port
    this.allowSend = true;
    this.allowControl = true;
    this.seq = 0;
    this.watching = false;
    this.results = [];
  }

  async call(method, path, body) {
    const r = await this.service.call(method, path, body, this.token ? { Authorization: `Bearer ${this.token}` } : {});
    if (r.status !== 200) throw new Error(`${method} ${path}: ${r.status} ${r.text}`);
    return r.json;
  }

  async signIn(email, password) {
    const reply = await this.call('POST', '/api/v3/account/login', { email, password, cid: this.cid });
    this.token = reply.access_token;
    await this.call('POST', '/api/v3/account/devices/bind',
                    { cid: this.cid, device_name: this.name, client_version: this.version });
    await this.heartbeat();
    await this.snapshot();
  }

  note(reply) {
    if (typeof reply.watching === 'boolean') this.watching = reply.watching;
    return reply;
  }

  async heartbeat() {
    return this.note(await this.call('POST', '/api/v3/console/heartbeat',
                                     { cid: this.cid, session_id: this.sessionId, version: this.version, hostname: this.hostname }));
  }

  async snapshot() {
    return this.note(await this.call('POST', '/api/v3/console/ports/snapshot',
                                     { cid: this.cid, session_id: this.sessionId, ports: this.ports }));
  }

  // Uploads traffic as the app does while watched: each text is one event.
  async upload(portKey, texts, type = 'rx') {
    const events = texts.map((text) => ({ port_key: portKey, event_type: type, payload_text: text,
                                          seq: ++this.seq, client_time: Date.now() }));
    return this.note(await this.call('POST', '/api/v3/console/events', { cid: this.cid, events }));
  }

  port(key) {
    return this.ports.find((p) => p.port_key === key);
  }

  // Runs one command as the app does; returns the result body.
  run(c) {
    const fail = (code, message) => ({ status: 'failed', error_code: code, ...(message ? { message } : {}) });
    if (c.command === 'request_snapshot') return { status: 'succeeded' };
    if (SEND.has(c.command) && !this.allowSend) return fail('permission_denied', 'remote send is disabled on the device');
    if (CONTROL.has(c.command) && !this.allowControl)
      return fail('permission_denied', 'remote port control is disabled on the device');
    if (!SEND.has(c.command) && !CONTROL.has(c.command)) return fail('internal_error', `unsupported command: ${c.command}`);
    if (c.session_id !== this.sessionId) return fail('session_mismatch');
    const port = this.port(c.port_key);
    if (!port) return fail('port_not_found');
    if (SEND.has(c.command)) {
      const bytes = commandBytes(c.command, c.payload || {});
      if (!bytes.length) return fail('internal_error', 'empty payload');
      if (!port.is_open) return fail('port_closed');
      this.written.set(port.port_key, Buffer.concat([this.written.get(port.port_key) || Buffer.alloc(0), bytes]));
      port.tx_bytes += bytes.length;
      return { status: 'succeeded' };
    }
    if (c.command === 'open_port') port.is_open = true;
    if (c.command === 'close_port') port.is_open = false;
    if (c.command === 'set_port_config') {
      if (port.connection_mode !== '0') return fail('internal_error', 'only a serial port has parameters');
      if ('baud_rate' in c.payload) port.baud_rate = Number(c.payload.baud_rate) || 0;
    }
    return { status: 'succeeded' };
  }

  // One poll: runs what arrived, posts the results, and sends a snapshot when the ports changed.
  async poll() {
    const reply = this.note(await this.call('GET', `/api/v3/console/commands/poll?cid=${encodeURIComponent(this.cid)}&limit=16`));
    for (const c of reply.commands) {
      const result = this.run(c);
      this.results.push({ command: c, result });
      await this.call('POST', `/api/v3/console/commands/${encodeURIComponent(c.command_id)}/result`, { cid: this.cid, ...result });
      if (c.command === 'request_snapshot' || CONTROL.has(c.command)) await this.snapshot();
    }
    return reply.commands.length;
  }

  // Keeps polling (every intervalMs) until stop() is called.
  startPolling(intervalMs = 100) {
    this.polling = true;
    const loop = async () => {
      while (this.polling) {
        try {
          await this.poll();
        } catch (e) {
          this.lastError = e;
        }
        await new Promise((resolve) => setTimeout(resolve, intervalMs));
      }
    };
    this.loop = loop();
  }

  async stop() {
    this.polling = false;
    await this.loop;
  }
}

export function serialPort(key, name, extra = {}) {
  return { port_key: key, display_name: name, title: name, connection_mode: '0', is_open: true, baud_rate: 115200,
           rx_bytes: 0, tx_bytes: 0, capabilities: ['send_text', 'send_hex', 'open_port', 'close_port', 'set_port_config'],
           ...extra };
}

export function tcpClientPort(key, host, port, extra = {}) {
  return { port_key: key, display_name: `TCP Client ${host}:${port}`, title: `TCP Client ${host}:${port}`,
           connection_mode: '2', is_open: true, rx_bytes: 0, tx_bytes: 0,
           capabilities: ['send_text', 'send_hex', 'open_port', 'close_port'], ...extra };
}
