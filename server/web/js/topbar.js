// The bar above every signed-in page: where you are, who you are, and sign-out.
import { get, post, toSignIn, isSignedOut } from './api.js';

export async function setUpTopbar() {
  const who = document.getElementById('who');
  const signOut = document.getElementById('sign-out');
  signOut.addEventListener('click', async () => {
    signOut.disabled = true;
    try {
      await post('/logout');
    } finally {
      location.assign('/index.html');
    }
  });
  try {
    const reply = await get('/account');
    who.textContent = reply.user.username ? `${reply.user.username} · ${reply.user.email}` : reply.user.email;
    return reply.user;
  } catch (e) {
    if (isSignedOut(e)) toSignIn();
    throw e;
  }
}
