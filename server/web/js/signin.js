// Sign in, or register with an e-mailed code; either way the service sets the session cookie.
import { get, post } from './api.js';

const $ = (id) => document.getElementById(id);

// Only a path on this site is a place to return to, never another origin.
function nextPage() {
  const next = new URLSearchParams(location.search).get('next') || '';
  return /^\/[^/\\]/.test(next) ? next : '/devices.html';
}

function show(box, text, kind = 'error') {
  box.textContent = text;
  box.className = `message ${kind}`;
}

function showView() {
  const register = location.hash === '#register';
  $('register-card').classList.toggle('hidden', !register);
  $('sign-in-card').classList.toggle('hidden', register);
  const first = (register ? $('register-form') : $('sign-in-form')).querySelector('input');
  first.focus();
}

async function signIn(event) {
  event.preventDefault();
  const form = event.target;
  const button = form.querySelector('button[type="submit"]');
  button.disabled = true;
  try {
    await post('/login', { email: form.email.value.trim(), password: form.password.value });
    location.assign(nextPage());
  } catch (e) {
    show($('sign-in-message'), e.message);
    form.password.select();
  } finally {
    button.disabled = false;
  }
}

async function sendCode() {
  const form = $('register-form');
  const box = $('register-message');
  if (!form.email.value.trim()) {
    show(box, 'Please enter your e-mail address first.');
    form.email.focus();
    return;
  }
  $('send-code').disabled = true;
  try {
    const reply = await post('/api/v3/account/register/code', { email: form.email.value.trim() });
    show(box, reply.description || 'A code is on its way.', 'info');
    form.code.focus();
  } catch (e) {
    show(box, e.message);
  } finally {
    $('send-code').disabled = false;
  }
}

async function register(event) {
  event.preventDefault();
  const form = event.target;
  const button = form.querySelector('button[type="submit"]');
  button.disabled = true;
  try {
    await post('/register', {
      email: form.email.value.trim(),
      code: form.code.value.trim(),
      username: form.username.value.trim(),
      password: form.password.value,
    });
    location.assign('/devices.html');
  } catch (e) {
    show($('register-message'), e.message, e.code === 'account_pending_review' ? 'info' : 'error');
  } finally {
    button.disabled = false;
  }
}

$('sign-in-form').addEventListener('submit', signIn);
$('register-form').addEventListener('submit', register);
$('send-code').addEventListener('click', sendCode);
window.addEventListener('hashchange', showView);
showView();

// Already signed in: straight on.
get('/account').then(() => location.replace(nextPage()), () => {});
