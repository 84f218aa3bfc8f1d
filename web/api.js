// The HTTP API of the server: JSON in and out, with the session's CSRF token on every call
// that changes something.
let csrf = '';

export function setCsrf(token) { csrf = token || ''; }

export class ApiError extends Error {
  constructor(status, message, body) {
    super(message);
    this.status = status;
    this.body = body;
  }
}

export async function api(method, path, body, options = {}) {
  const headers = { 'Accept': 'application/json' };
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  if (method !== 'GET' && csrf) headers['X-CSRF-Token'] = csrf;
  const res = await fetch(path, {
    method, headers, credentials: 'same-origin', cache: 'no-store',
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: options.signal,
  });
  let data = null;
  try { data = await res.json(); } catch { data = null; }
  if (!res.ok && res.status !== 202) {
    throw new ApiError(res.status, (data && data.error) || `Error ${res.status}`, data);
  }
  return { status: res.status, data };
}
