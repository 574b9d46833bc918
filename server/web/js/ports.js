// How a port from a device's latest snapshot is described on the pages.
import { count } from './format.js';

export function portName(port) {
  return port.title || port.display_name || port.port_key;
}

export function portState(port) {
  return port.is_open ? 'open' : 'closed';
}

export function baudText(port) {
  return Number.isFinite(port.baud_rate) && port.baud_rate > 0 ? `${count(port.baud_rate)} baud` : '';
}

export function deviceName(device) {
  return device.device_name || device.hostname || device.cid;
}
