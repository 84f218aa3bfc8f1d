// The browser client: signs in, keeps the desktop up to date with a long poll, sends the
// user's events one after another, and takes the files, pages and texts offered.

import { api, setCsrf, ApiError } from './api.js';
import { DesktopView } from './desktop.js';

const $ = (id) => document.getElementById(id);

const state = {
  version: 0,
  client: '',        // this page, named in every call (see startDesktop)
  needFull: false,   // the next poll asks for the whole desktop
  pollGeneration: 0,
  user: null,
  offersKey: '',
  queue: Promise.resolve(),
};

let view = null;

// ---- notices ---------------------------------------------------------------------------------

let noticeTimer = null;
// The connection: a lost one greys the desktop and says so until the server answers again.
function offline(text) {
  notice(text, 'offline', 0);
  $('app').classList.add('offline');
}

function online() {
  const n = $('notice');
  if (n.classList.contains('offline')) { n.hidden = true; n.className = 'notice'; }
  $('app').classList.remove('offline');
}

function notice(text, kind = 'info', ms = 5000) {
  const n = $('notice');
  n.textContent = text;
  n.className = `notice ${kind}`;
  n.hidden = false;
  clearTimeout(noticeTimer);
  if (ms) noticeTimer = setTimeout(() => { n.hidden = true; }, ms);
}

// ---- sign-in ---------------------------------------------------------------------------------

function showSignIn(message) {
  state.pollGeneration++;
  state.user = null;
  setCsrf('');
  $('app').hidden = true;
  $('signin').hidden = false;
  $('signin-error').textContent = message || '';
  $('signin-password').value = '';
  online();
  if (view) { view.root.textContent = ''; view = null; }
  $('signin-user').focus();
}

function signedOut(message) {
  showSignIn(message || 'La sesión terminó. Ingrese de nuevo.');
}

async function signIn(ev) {
  ev.preventDefault();
  const user = $('signin-user').value.trim();
  const password = $('signin-password').value;
  $('signin-error').textContent = '';
  $('signin-submit').disabled = true;
  try {
    const { data } = await api('POST', '/api/session', { user, password });
    startDesktop(data);
  } catch (e) {
    $('signin-error').textContent = e instanceof ApiError ? e.message : 'No hay conexión con el servidor.';
    $('signin-password').select();
  } finally {
    $('signin-submit').disabled = false;
  }
}

async function signOut() {
  try { await api('DELETE', '/api/session'); } catch { /* the session may already be gone */ }
  showSignIn('Sesión cerrada.');
}

function startDesktop(info) {
  setCsrf(info.csrf);
  state.user = info;
  state.version = 0;
  // This page among the session's: an event's answer here is not sent again by its long poll.
  state.client = [...crypto.getRandomValues(new Uint8Array(9))].map((b) => b.toString(16).padStart(2, '0')).join('');
  state.offersKey = `zade-offers-${info.csrf.slice(0, 12)}`;
  $('signin').hidden = true;
  $('app').hidden = false;
  online();
  $('user-name').textContent = info.name || info.user;
  view = new DesktopView($('desktop'), $('tasks'), sendEvent, info.menu);
  view.user = info.user || '';
  // Reachable from the page for the client measure (bench/client.mjs) and the browser tests.
  window.zadeDesktop = view;
  // Resolves once every event sent so far has its answer drawn (the browser tests wait on it as
  // a user waits to see the answer before typing on).
  window.zadeEventsAnswered = () => state.queue.then(() => true);
  const generation = ++state.pollGeneration;
  poll(generation);
}

// ---- the desktop -----------------------------------------------------------------------------

function apply(desktop) {
  if (!desktop || !view || desktop.version < state.version) return;
  const windows = merged(desktop.windows || []);
  if (!windows) { resync(); return; }
  state.version = desktop.version;
  view.update(windows);
  takeOffers(desktop.offers || []);
}

// The server answers with what changed since the version the client says it holds: a window
// unchanged since comes as {id, same} with its live fields, one whose controls changed as
// {delta, its own fields, changed: [those controls]}. They are laid over the models held,
// each changed control in place of the one of its name (a container keeping what it holds,
// a control the fields it names in `kept`: a list's rows or columns that did not change);
// untouched models stay the same objects. null when the answer names a window not held.
function merged(windows) {
  const held = new Map(view.windows.map((w) => [w.id, w]));
  const out = [];
  for (const w of windows) {
    if (!w.same && !w.delta) { out.push(w); continue; }
    const before = held.get(w.id);
    if (!before) return null;
    if (w.same) {
      const { same, ...live } = w;
      out.push({ ...before, ...live });
      continue;
    }
    const { delta, changed, ...fields } = w;
    const byName = new Map((changed || []).map((c) => [c.name, c]));
    out.push({ ...before, ...fields, controls: overlay(before.controls || [], byName) });
  }
  return out;
}

function overlay(controls, byName) {
  return controls.map((c) => {
    const now = byName.get(c.name);
    const children = c.children && overlay(c.children, byName);
    if (!now && (!children || children.every((k, i) => k === c.children[i]))) return c;
    const next = { ...(now || c) };
    if (now && now.kept) {
      for (const key of now.kept) next[key] = c[key];
      delete next.kept;
    }
    if (children) next.children = children;
    return next;
  });
}

// The whole desktop again, when an answer spoke of a window this client does not hold or an
// event's answer was lost; left to the next poll when the server cannot be reached.
async function resync() {
  try {
    const { data } = await api('GET', '/api/desktop');
    if (data && view) {
      state.version = 0;
      apply(data);
    }
  } catch {
    state.needFull = true;
  }
}

async function poll(generation) {
  let first = true;
  while (generation === state.pollGeneration) {
    try {
      const whole = first || state.needFull;
      state.needFull = false;
      const path = whole ? '/api/desktop' : `/api/desktop?since=${state.version}&base=${state.version}&client=${state.client}`;
      const { data } = await api('GET', path);
      if (generation !== state.pollGeneration) return;
      first = false;
      online();
      apply(data);
    } catch (e) {
      if (generation !== state.pollGeneration) return;
      if (e instanceof ApiError && e.status === 401) {
        // The session ended: it was idle too long, or its server went without a word.
        signedOut(e.message);
        return;
      }
      if (e instanceof ApiError && e.body && e.body.stopped) {
        // The session ends with the server: the sign-in says why at once, and takes the user
        // back in when the server is up again.
        signedOut('El servidor se detuvo. Ingrese de nuevo.');
        return;
      } else {
        offline('Sin conexión con el servidor; reintentando…');
      }
      await new Promise((r) => setTimeout(r, 1000));
    }
  }
}

// Events go one after another, in the order the user made them.
function sendEvent(windowId, event) {
  state.queue = state.queue.then(async () => {
    if (!state.user) return;
    try {
      const { status, data } = await api('POST', `/api/windows/${windowId}/events?base=${state.version}&client=${state.client}`, event);
      if (status === 200) apply(data);
    } catch (e) {
      if (!(e instanceof ApiError)) {
        // The answer may have been lost on its way: the long poll would not send it again.
        offline('Sin conexión con el servidor; reintentando…');
        resync();
        return;
      }
      if (e.status === 401) { signedOut(e.message); return; }
      if (e.status === 409) notice('La ventana está trabajando; espere un momento.', 'info', 2500);
      else if (e.status !== 404) notice(e.message, 'error');
    }
  });
  return state.queue;
}

async function startProcedure(name) {
  try {
    await api('POST', '/api/procedures', { name });
  } catch (e) {
    if (e instanceof ApiError && e.status === 401) signedOut(e.message);
    else notice(e.message, 'error');
  }
}

function menuButton() {
  if (!view) return;
  // The server names the module's menu procedure in the session.
  const menu = state.user && state.user.menu;
  if (!menu) return;
  const tree = view.windows.find((w) => w.procedure === menu);
  if (!tree) startProcedure(menu);
  else if (tree.hidden) sendEvent(tree.id, { type: 'show' });
  else view.raise(tree.id);
}

// ---- offers: downloads, pages, clipboard ---------------------------------------------------------

function takeOffers(offers) {
  const last = parseInt(sessionStorage.getItem(state.offersKey) || '0', 10);
  let max = last;
  const shown = [];
  for (const o of offers) {
    const id = parseInt(o.id, 10);
    if (!(id > last)) continue;
    max = Math.max(max, id);
    if (o.kind === 'download') {
      const a = document.createElement('a');
      a.href = o.url;
      a.download = o.name || '';
      document.body.appendChild(a);
      a.click();
      a.remove();
      shown.push([o, 'Descarga']);
    } else if (o.kind === 'page') {
      // A blocked tab (the offer does not come from a click) leaves its link in the notice.
      window.open(o.url, '_blank', 'noopener');
      shown.push([o, 'Abrir']);
    } else if (o.kind === 'clipboard') {
      copyText(o);
    }
  }
  if (shown.length) offerPanel(shown);
  if (max > last) sessionStorage.setItem(state.offersKey, String(max));
}

// The files just offered, each a link, for the user who missed (or blocked) them.
function offerPanel(items) {
  const n = $('notice');
  n.textContent = '';
  n.className = 'notice offer';
  n.hidden = false;
  clearTimeout(noticeTimer);
  for (const [o, verb] of items.slice(-6)) {
    const a = document.createElement('a');
    a.href = o.url;
    a.target = '_blank';
    a.rel = 'noopener';
    if (o.kind === 'download') a.download = o.name || '';
    a.textContent = `${verb}: ${o.name || 'archivo'}`;
    n.appendChild(a);
  }
  const x = document.createElement('button');
  x.type = 'button';
  x.className = 'notice-close';
  x.textContent = '×';
  x.title = 'Cerrar';
  x.setAttribute('aria-label', 'Cerrar');
  x.addEventListener('click', () => { n.hidden = true; });
  n.appendChild(x);
  noticeTimer = setTimeout(() => { n.hidden = true; }, 20000);
  placeNotice(n);
}

// A notice that stays a while never sits on the window the user works in (a run's summary under
// its download): it takes the first corner of the screen clear of the active window.
function placeNotice(n) {
  Object.assign(n.style, { left: '', right: '', top: '', bottom: '' });
  const active = document.querySelector('.win.active');
  if (!active) return;
  const w = active.getBoundingClientRect();
  const r = n.getBoundingClientRect();
  const top = ($('desktop').getBoundingClientRect().top || 0) + 16;
  const corners = [
    { right: 16, bottom: 16, x: innerWidth - 16 - r.width, y: innerHeight - 16 - r.height },
    { left: 16, bottom: 16, x: 16, y: innerHeight - 16 - r.height },
    { right: 16, top, x: innerWidth - 16 - r.width, y: top },
    { left: 16, top, x: 16, y: top },
  ];
  const clear = corners.find((c) => c.x + r.width <= w.left || c.x >= w.right || c.y + r.height <= w.top
    || c.y >= w.bottom);
  if (!clear) return;
  for (const side of ['left', 'right', 'top', 'bottom']) if (side in clear) n.style[side] = `${clear[side]}px`;
  if (!('bottom' in clear)) n.style.bottom = 'auto';
  if (!('right' in clear)) n.style.right = 'auto';
}

async function copyText(o) {
  try {
    await navigator.clipboard.writeText(o.text || '');
    notice('Texto copiado al portapapeles.', 'info', 3000);
  } catch {
    const n = $('notice');
    n.textContent = '';
    n.className = 'notice offer';
    n.hidden = false;
    clearTimeout(noticeTimer);
    const t = document.createElement('textarea');
    t.value = o.text || '';
    t.rows = 3;
    t.readOnly = true;
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'btn';
    b.textContent = 'Copiar';
    b.addEventListener('click', () => { t.select(); document.execCommand('copy'); n.hidden = true; });
    n.append(t, b);
  }
}

// ---- keyboard ----------------------------------------------------------------------------------

function keyName(ev) {
  let k = ev.key;
  if (k === ' ') k = 'Space';
  if (k.length === 1) k = k.toUpperCase();
  const mods = `${ev.ctrlKey ? 'Ctrl+' : ''}${ev.altKey ? 'Alt+' : ''}${ev.shiftKey && k.length > 1 ? 'Shift+' : ''}`;
  return mods + k;
}

function onKey(ev) {
  if (!view || $('app').hidden) return;
  const w = view.activeWindow();
  if (!w) return;
  if (w.dialog) {
    if (!ev.target.closest || !ev.target.closest('.dialog-overlay')) { ev.preventDefault(); view.focusDialog(); }
    return;
  }
  const name = keyName(ev);
  if (ev.key === 'F6' && ev.ctrlKey && !ev.altKey) {
    ev.preventDefault();
    view.cycle(ev.shiftKey ? -1 : 1);
    return;
  }
  if (ev.key === 'Tab' && !ev.ctrlKey && !ev.altKey) { view.tab(ev); return; }
  if (ev.key === 'Escape' && !ev.ctrlKey && !ev.altKey && !ev.shiftKey) {
    if (document.querySelector('.calendar')) return;
    ev.preventDefault();
    if ((w.keys || []).includes('Escape')) sendEvent(w.id, { type: 'key', key: 'Escape' });
    else view.escape();
    return;
  }
  // The window's hot keys (the frame's Alt+F11 and Alt+F12, and its own, as Ctrl+F10).
  if ((w.keys || []).includes(name) && (ev.altKey || ev.ctrlKey || /^F\d+$/.test(ev.key))) {
    ev.preventDefault();
    sendEvent(w.id, { type: 'key', key: name });
    return;
  }
  if (ev.altKey && !ev.ctrlKey && ev.key.length === 1) {
    if (view.accelerator(ev.key.toLowerCase())) ev.preventDefault();
  }
}

// A field reached by the keyboard (Tab, a window opened with Enter, the cursor put back on a
// refused field) selects its text, so that typing replaces it; a click leaves the caret where
// the pointer put it.
function selectOnKeyboardFocus() {
  let pointed = null;
  document.addEventListener('pointerdown', (ev) => { pointed = ev.target; }, true);
  document.addEventListener('focusin', (ev) => {
    const t = ev.target;
    const p = pointed;
    pointed = null;
    if (!(t instanceof HTMLInputElement) || t.type !== 'text' || t.readOnly || t.disabled) return;
    if (t.dataset.typing === '1') return;
    if (p && (p === t || (p.closest && p.closest('label') && p.closest('label').htmlFor === t.id))) return;
    t.select();
  });
}

// ---- start -------------------------------------------------------------------------------------

async function boot() {
  $('signin-form').addEventListener('submit', signIn);
  $('signout-button').addEventListener('click', signOut);
  $('menu-button').addEventListener('click', menuButton);
  document.addEventListener('keydown', onKey);
  selectOnKeyboardFocus();
  try {
    const { data } = await api('GET', '/api/session');
    startDesktop(data);
  } catch {
    showSignIn('');
  }
}

boot();
