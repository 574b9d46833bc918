// One port of the device: its state, live traffic, send box, open/close and serial parameters,
// and the outcome of every command made from here.
import { describeOutcome, runCommand } from './commands.js';
import { count, el } from './format.js';
import { baudText, portName, portState } from './ports.js';
import { TrafficView } from './trafficview.js';

const KEPT_OUTCOMES = 5;
const BAUD_RATES = [1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600];

let nextId = 0;

function select(name, label, options) {
  const id = `f${++nextId}`;
  return el('label', { for: id }, label,
    el('select', { id, name }, ...options.map(([value, text]) => el('option', { value }, text))));
}

// Hex as typed: pairs of digits, spaces allowed between bytes. Returns null when it is not that.
export function normalizeHex(text) {
  const digits = text.replace(/\s+/g, '');
  if (!digits || !/^[0-9a-fA-F]+$/.test(digits) || digits.length % 2) return null;
  return digits.toUpperCase();
}

export class PortPane {
  constructor(cid, port, { onPortCommandDone }) {
    this.cid = cid;
    this.key = port.port_key;
    this.onPortCommandDone = onPortCommandDone;
    this.build();
    this.update(port);
  }

  build() {
    const trafficId = `traffic-${++nextId}`;
    this.title = el('h2', {});
    this.state = el('span', {});
    this.stats = el('div', { className: 'pane-stats' });
    this.openButton = el('button', { type: 'button' }, 'Open');
    this.closeButton = el('button', { type: 'button' }, 'Close');
    this.openButton.addEventListener('click', () => this.command('open_port'));
    this.closeButton.addEventListener('click', () => this.command('close_port'));

    this.trafficBox = el('div', { className: 'traffic', id: trafficId, role: 'log', tabindex: '0',
      'aria-label': 'Traffic', 'aria-live': 'off' });
    this.followNote = el('span', { className: 'follow-note', hidden: true }, 'Paused: scrolled up.');
    this.latestButton = el('button', { type: 'button', hidden: true }, 'Jump to latest');
    this.latestButton.addEventListener('click', () => this.view.jumpToLatest());
    const clearButton = el('button', { type: 'button', 'aria-controls': trafficId }, 'Clear');
    clearButton.addEventListener('click', () => this.view.clear());
    this.view = new TrafficView(this.trafficBox, {
      onFollowChange: (following) => {
        this.followNote.hidden = following;
        this.latestButton.hidden = following;
      },
    });

    this.sendForm = this.buildSendForm();
    this.params = this.buildParams();
    this.outcomes = el('ul', { className: 'outcomes', 'aria-live': 'polite', 'aria-label': 'Command outcomes' });

    this.node = el('section', { className: 'card pane', 'data-port': this.key },
      el('div', { className: 'pane-head' }, this.title, this.state, this.openButton, this.closeButton),
      el('div', { className: 'toolbar' }, this.stats, el('span', { className: 'spacer' }), this.followNote,
         this.latestButton, clearButton),
      this.trafficBox,
      this.sendForm,
      this.params,
      this.outcomes);
  }

  buildSendForm() {
    const id = `f${++nextId}`;
    const form = el('form', { className: 'send', 'aria-label': 'Send' },
      select('mode', 'Format', [['text', 'Text'], ['hex', 'Hex']]),
      select('ending', 'Line ending', [['none', 'None'], ['cr', 'CR'], ['lf', 'LF'], ['crlf', 'CR LF']]),
      el('label', { for: id, className: 'text-field' }, 'Data',
        el('input', { id, type: 'text', name: 'data', autocomplete: 'off', spellcheck: 'false' })),
      el('button', { type: 'submit', className: 'primary' }, 'Send'));
    form.mode.addEventListener('change', () => {
      form.ending.disabled = form.mode.value === 'hex';
      form.data.placeholder = form.mode.value === 'hex' ? '41 54 0D 0A' : '';
    });
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      this.send();
    });
    return form;
  }

  buildParams() {
    const keep = ['', 'unchanged'];
    const listId = `rates-${++nextId}`;
    const baudId = `f${++nextId}`;
    const form = el('form', { className: 'params-grid' },
      el('label', { for: baudId }, 'Baud rate',
        el('input', { id: baudId, name: 'baud', type: 'number', min: '1', step: '1', inputmode: 'numeric', list: listId })),
      el('datalist', { id: listId }, ...BAUD_RATES.map((r) => el('option', { value: String(r) }))),
      select('dataBits', 'Data bits', [keep, ['8', '8'], ['7', '7'], ['6', '6'], ['5', '5']]),
      select('parity', 'Parity', [keep, ['none', 'None'], ['even', 'Even'], ['odd', 'Odd'], ['mark', 'Mark'], ['space', 'Space']]),
      select('stopBits', 'Stop bits', [keep, ['1', '1'], ['1.5', '1.5'], ['2', '2']]),
      select('flow', 'Flow control', [keep, ['none', 'None'], ['rtscts', 'RTS/CTS'], ['xonxoff', 'XON/XOFF']]),
      el('button', { type: 'submit' }, 'Apply'));
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      this.applyParams(form);
    });
    this.paramsForm = form;
    return el('details', { className: 'params' }, el('summary', {}, 'Serial parameters'), form);
  }

  update(port) {
    this.port = port;
    const caps = port.capabilities || [];
    this.title.textContent = portName(port);
    this.state.textContent = portState(port);
    this.state.className = `state-${portState(port)}`;
    const stats = [el('span', {}, port.port_key)];
    if (baudText(port)) stats.push(el('span', {}, baudText(port)));
    stats.push(el('span', {}, `Rx ${count(port.rx_bytes)} B`), el('span', {}, `Tx ${count(port.tx_bytes)} B`));
    this.stats.replaceChildren(...stats);
    this.openButton.hidden = !caps.includes('open_port');
    this.closeButton.hidden = !caps.includes('close_port');
    this.openButton.disabled = !!port.is_open;
    this.closeButton.disabled = !port.is_open;
    this.params.hidden = !caps.includes('set_port_config');
    const baud = this.paramsForm.baud;
    if (document.activeElement !== baud && port.baud_rate) baud.value = String(port.baud_rate);
  }

  send() {
    const form = this.sendForm;
    const data = form.data.value;
    if (form.mode.value === 'hex') {
      const hex = normalizeHex(data);
      if (!hex) {
        this.note('Hex needs pairs of digits 0-9 and A-F, for example 41 54 0D 0A.', 'failed');
        return;
      }
      this.command('send_hex', { hex });
    } else {
      if (!data && form.ending.value === 'none') {
        this.note('Nothing to send.', 'failed');
        return;
      }
      this.command('send_text', { text: data, line_ending: form.ending.value });
    }
    form.data.select();
  }

  applyParams(form) {
    const payload = {};
    const baud = Number(form.baud.value);
    if (form.baud.value && baud !== this.port.baud_rate) {
      if (!Number.isInteger(baud) || baud <= 0) {
        this.note('The baud rate must be a positive whole number.', 'failed');
        return;
      }
      payload.baud_rate = baud;
    }
    if (form.dataBits.value) payload.data_bits = Number(form.dataBits.value);
    if (form.parity.value) payload.parity = form.parity.value;
    if (form.stopBits.value) payload.stop_bits = Number(form.stopBits.value);
    if (form.flow.value) payload.flow_control = form.flow.value;
    if (Object.keys(payload).length === 0) {
      this.note('Nothing changed.', 'failed');
      return;
    }
    this.command('set_port_config', payload);
  }

  note(text, kind = '') {
    const item = el('li', { className: kind }, text);
    this.outcomes.prepend(item);
    while (this.outcomes.children.length > KEPT_OUTCOMES) this.outcomes.lastElementChild.remove();
    return item;
  }

  async command(name, payload) {
    const item = this.note(`${name}…`);
    const isPortCommand = ['open_port', 'close_port', 'set_port_config'].includes(name);
    try {
      await runCommand(this.cid, name, this.key, payload, (c) => {
        item.textContent = describeOutcome(c);
        item.className = c.state === 'succeeded' || c.state === 'failed' ? c.state : '';
        if (isPortCommand && (c.state === 'succeeded' || c.state === 'failed')) this.onPortCommandDone();
      });
    } catch (e) {
      item.textContent = `${name}: ${e.message}`;
      item.className = 'failed';
    }
  }
}
