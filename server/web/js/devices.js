// Every device of the account with its presence and its ports from the latest snapshot.
import { get, isSignedOut, toSignIn } from './api.js';
import { count, dateTime, el } from './format.js';
import { baudText, deviceName, portName, portState } from './ports.js';
import { setUpTopbar } from './topbar.js';

const REFRESH_MS = 10000;
const list = document.getElementById('devices');
const message = document.getElementById('devices-message');

function portsTable(ports) {
  if (!ports || ports.length === 0)
    return el('p', { className: 'muted' }, 'No port snapshot yet.');
  const rows = ports.map((p) => el('tr', {},
    el('td', {}, portName(p)),
    el('td', { className: `state-${portState(p)}` }, portState(p)),
    el('td', { className: 'num' }, baudText(p)),
    el('td', { className: 'num' }, count(p.rx_bytes)),
    el('td', { className: 'num' }, count(p.tx_bytes))));
  return el('div', { className: 'table-wrap' }, el('table', {},
    el('thead', {}, el('tr', {},
      el('th', { scope: 'col' }, 'Port'), el('th', { scope: 'col' }, 'State'),
      el('th', { scope: 'col', className: 'num' }, 'Baud rate'),
      el('th', { scope: 'col', className: 'num' }, 'Rx bytes'), el('th', { scope: 'col', className: 'num' }, 'Tx bytes'))),
    el('tbody', {}, ...rows)));
}

function deviceCard(d) {
  const presence = d.online ? 'Online' : `Last seen ${dateTime(d.last_seen)}`;
  return el('article', { className: 'card device', 'data-cid': d.cid },
    el('div', { className: 'device-head' },
      el('h2', {}, el('a', { href: `/device.html?cid=${encodeURIComponent(d.cid)}` }, deviceName(d))),
      el('span', { className: `presence${d.online ? ' online' : ''}` }, presence)),
    el('div', { className: 'facts' },
      el('span', {}, `Host: ${d.hostname || 'unknown'}`),
      el('span', {}, `Veltrix ${d.client_version || 'unknown'}`)),
    portsTable(d.ports));
}

async function refresh() {
  try {
    const reply = await get('/devices');
    list.replaceChildren(...reply.devices.map(deviceCard));
    document.getElementById('no-devices').classList.toggle('hidden', reply.devices.length > 0);
    message.classList.add('hidden');
  } catch (e) {
    if (isSignedOut(e)) return toSignIn();
    message.textContent = e.message;
    message.classList.remove('hidden');
  }
}

setUpTopbar().then(() => {
  refresh();
  setInterval(refresh, REFRESH_MS);
}, () => {});
