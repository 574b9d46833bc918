// This month's cloud traffic against the free limits, the purchased balance, and how to get more.
import { get, isSignedOut, toSignIn } from './api.js';
import { bytes, count, el } from './format.js';
import { setUpTopbar } from './topbar.js';

const $ = (id) => document.getElementById(id);

function showDirection(prefix, d) {
  const limit = Number(d.free_limit) || 0;
  const share = limit > 0 ? Math.min(1, (Number(d.used) || 0) / limit) : 1;
  const bar = $(`${prefix}-bar`);
  bar.firstElementChild.style.width = `${(share * 100).toFixed(1)}%`;
  bar.classList.toggle('full', (Number(d.remaining) || 0) <= 0);
  bar.setAttribute('role', 'img');
  bar.setAttribute('aria-label', `${Math.round(share * 100)}% of the free limit used`);
  const row = (term, value, exact) => [el('dt', {}, term), el('dd', { title: `${count(exact)} bytes` }, value)];
  $(`${prefix}-figures`).replaceChildren(
    ...row('Used', bytes(d.used), d.used),
    ...row('Free limit', bytes(d.free_limit), d.free_limit),
    ...row('Remaining', bytes(d.remaining), d.remaining));
}

async function start() {
  const user = await setUpTopbar();
  $('quota-command').textContent = `veltrix-cloud quota add ${user.email} BYTES`;
  $('quota-show').textContent = `veltrix-cloud quota show ${user.email}`;
  try {
    const q = await get('/quota');
    $('month-line').textContent = `Month ${q.month} (UTC). `
      + (q.enforced ? 'The limits are enforced: the console stops when the remaining traffic is used up.'
                    : 'The limits are not enforced on this service: the figures are for your information.');
    showDirection('up', q.up);
    showDirection('down', q.down);
    $('purchased').textContent = `${bytes(q.purchased_bytes)} (${count(q.purchased_bytes)} bytes)`;
  } catch (e) {
    if (isSignedOut(e)) return toSignIn();
    $('traffic-message').textContent = e.message;
    $('traffic-message').classList.remove('hidden');
  }
}

start().catch(() => {});
