// Talks to this service's browser API. The session is an HttpOnly cookie the page never sees;
// every call carries X-Veltrix-Request, which a form on another site cannot send.
const PREFIX = '/api/v3/web';

export class ApiError extends Error {
  constructor(status, code, description) {
    super(description || code || `HTTP ${status}`);
    this.status = status;
    this.code = code || '';
  }
}

async function call(method, path, body) {
  const init = {
    method,
    credentials: 'same-origin',
    headers: { 'X-Veltrix-Request': '1', Accept: 'application/json' },
  };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  let response;
  try {
    response = await fetch(path.startsWith('/api/') ? path : PREFIX + path, init);
  } catch (e) {
    throw new ApiError(0, 'network_error', 'The service cannot be reached. Retrying…');
  }
  let json = {};
  try {
    json = await response.json();
  } catch (e) {
    json = {};
  }
  if (!response.ok || json.status === false)
    throw new ApiError(response.status, json.code, json.description);
  return json;
}

export const get = (path) => call('GET', path);
export const post = (path, body) => call('POST', path, body ?? {});

// A page that needs a session sends the reader to sign in when there is none, and back after.
export function toSignIn() {
  const back = location.pathname + location.search;
  location.assign('/index.html?next=' + encodeURIComponent(back));
}

export function isSignedOut(error) {
  return error instanceof ApiError && error.status === 401;
}
