// Queues a command for the device and follows it until the device reports its outcome.
import { get, post } from './api.js';

const POLL_MS = 500;
const GIVE_UP_MS = 120000;

// What the device owner must switch on in the desktop app for each kind of command.
const PERMISSION = {
  send_text: 'Allow Remote Send',
  send_hex: 'Allow Remote Send',
  open_port: 'Allow Remote Port Control',
  close_port: 'Allow Remote Port Control',
  set_port_config: 'Allow Remote Port Control',
};

const EXPLAINED = {
  port_closed: 'The port is closed; open it first.',
  port_not_found: 'The device has no such port any more; its port list is being refreshed.',
  session_mismatch: 'Veltrix was restarted on the device since the command was made; please try again.',
  quota_exceeded: 'The monthly cloud traffic quota is used up (see Traffic).',
};

export const LABELS = {
  send_text: 'Send text',
  send_hex: 'Send hex',
  open_port: 'Open',
  close_port: 'Close',
  set_port_config: 'Serial parameters',
  request_snapshot: 'Request snapshot',
};

// The sentence shown for a finished or waiting command.
export function describeOutcome(command) {
  const label = LABELS[command.command] || command.command;
  switch (command.state) {
  case 'succeeded':
    return `${label}: succeeded.`;
  case 'failed': {
    const code = command.error_code || 'failed';
    let text = `${label}: failed with ${code}`;
    if (command.message) text += ` (${command.message})`;
    text += '.';
    if (code === 'permission_denied' && PERMISSION[command.command])
      text += ` The device owner has to switch on "${PERMISSION[command.command]}" in Veltrix.`;
    else if (EXPLAINED[code])
      text += ` ${EXPLAINED[code]}`;
    return text;
  }
  case 'delivered':
    return `${label}: delivered, waiting for the device's answer…`;
  default:
    return `${label}: waiting for the device to pick it up…`;
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Creates the command, then calls onUpdate(command) on every change of state until it finished.
export async function runCommand(cid, command, portKey, payload, onUpdate) {
  const body = { command, payload: payload || {} };
  if (portKey) body.port_key = portKey;
  const created = await post(`/devices/${encodeURIComponent(cid)}/commands`, body);
  let current = created.command;
  onUpdate(current);
  const deadline = Date.now() + GIVE_UP_MS;
  while (current.state !== 'succeeded' && current.state !== 'failed' && Date.now() < deadline) {
    await sleep(POLL_MS);
    try {
      const reply = await get(`/commands/${encodeURIComponent(current.command_id)}`);
      if (reply.command.state !== current.state) onUpdate(reply.command);
      current = reply.command;
    } catch (e) {
      // A dropped poll is retried; the command itself stays queued on the service.
    }
  }
  return current;
}
