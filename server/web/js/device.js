// One device's console. While this page is open it asks for the device's traffic twice a
// second; each such call tells the service the device is being viewed, which makes the device
// upload, and when the page closes the calls stop and the device stops uploading.
import { get, isSignedOut, toSignIn } from './api.js';
import { describeOutcome, runCommand } from './commands.js';
import { dateTime, el } from './format.js';
import { deviceName } from './ports.js';
import { PortPane } from './portpane.js';
import { setUpTopbar } from './topbar.js';

const TRAFFIC_POLL_MS = 500;
const DEVICE_REFRESH_MS = 5000;
const TRAFFIC_LIMIT = 500;

const cid = new URLSearchParams(location.search).get('cid') || '';
const $ = (id) => document.getElementById(id);
const panes = new Map();
let cursor = null;

function showError(text) {
  const box = $('device-message');
  box.textContent = text;
  box.classList.toggle('hidden', !text);
}

function paneFor(port) {
  let pane = panes.get(port.port_key);
  if (!pane) {
    pane = new PortPane(cid, port, { onPortCommandDone: refreshSoon });
    panes.set(port.port_key, pane);
    $('panes').append(pane.node);
  } else {
    pane.update(port);
  }
  return pane;
}

function showDevice(d) {
  document.title = `${deviceName(d)} · Veltrix Cloud`;
  $('device-name').textContent = deviceName(d);
  $('device-presence').textContent = d.online ? 'Online' : `Offline, last seen ${dateTime(d.last_seen)}`;
  $('device-presence').className = `presence${d.online ? ' online' : ''}`;
  $('device-host').textContent = `Host: ${d.hostname || 'unknown'}`;
  $('device-version').textContent = `Veltrix ${d.client_version || 'unknown'}`;
  for (const port of d.ports || []) paneFor(port);
  $('no-ports').classList.toggle('hidden', panes.size > 0);
}

async function refreshDevice() {
  try {
    const reply = await get(`/devices/${encodeURIComponent(cid)}`);
    if (cursor === null) cursor = reply.device.traffic_cursor || 0;
    showDevice(reply.device);
    showError('');
    return true;
  } catch (e) {
    if (isSignedOut(e)) toSignIn();
    else showError(e.code === 'device_not_found' ? 'This device is not linked to your account.' : e.message);
    return false;
  }
}

// After a port command the device uploads a fresh snapshot; look for it now and a little later.
function refreshSoon() {
  refreshDevice();
  setTimeout(refreshDevice, 1500);
}

async function pollTraffic() {
  try {
    const reply = await get(`/devices/${encodeURIComponent(cid)}/traffic?after=${cursor}&limit=${TRAFFIC_LIMIT}`);
    const byPort = new Map();
    for (const e of reply.events) {
      if (!byPort.has(e.port_key)) byPort.set(e.port_key, []);
      byPort.get(e.port_key).push(e);
    }
    for (const [key, events] of byPort) {
      const pane = panes.get(key) || paneFor({ port_key: key, capabilities: [] });
      pane.view.append(events);
    }
    $('no-ports').classList.toggle('hidden', panes.size > 0);
    cursor = reply.cursor;
    // A full page means more is waiting: fetch it at once.
    setTimeout(pollTraffic, reply.events.length >= TRAFFIC_LIMIT ? 0 : TRAFFIC_POLL_MS);
  } catch (e) {
    if (isSignedOut(e)) return toSignIn();
    setTimeout(pollTraffic, TRAFFIC_POLL_MS * 4);
  }
}

async function requestSnapshot() {
  const item = el('li', {}, 'Request snapshot…');
  $('device-outcomes').replaceChildren(item);
  try {
    await runCommand(cid, 'request_snapshot', '', {}, (c) => {
      item.textContent = describeOutcome(c);
      item.className = c.state === 'succeeded' || c.state === 'failed' ? c.state : '';
      if (c.state === 'succeeded') refreshSoon();
    });
  } catch (e) {
    item.textContent = `Request snapshot: ${e.message}`;
    item.className = 'failed';
  }
}

async function start() {
  await setUpTopbar();
  if (!cid) {
    showError('No device chosen. Pick one on the Devices page.');
    return;
  }
  $('request-snapshot').addEventListener('click', requestSnapshot);
  if (!(await refreshDevice())) return;
  pollTraffic();
  setInterval(refreshDevice, DEVICE_REFRESH_MS);
}

start().catch(() => {});
