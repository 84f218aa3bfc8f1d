// The desktop: every open window of the session drawn from its model, topmost last; called
// windows stay over the window that called them, message boxes over the window that asks.

import { el, accelText, renderControls, renderPreview, previewOf, indexControls } from './controls.js';
import { renderDialog } from './dialogs.js';
import { patchChildren } from './patch.js';

// The controls of a window that take the cursor, in order; covered tabs and disabled ones left out.
export function focusables(node) {
  const sel = 'input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), button:not([disabled]), .list-scroll[tabindex="0"]';
  return [...node.querySelectorAll(sel)].filter((x) => !x.closest('[inert]') && !x.closest('.win-title') && x.tabIndex >= 0 &&
    !x.closest('.win-blocked') && x.offsetParent !== null && (!x.closest('.dialog-overlay') || x.closest('.dialog-overlay') === node.querySelector('.dialog-overlay')));
}

// An entry without a prompt of its own (a description beside a code, a value shown) is named
// for screen readers by its tip, or else by the prompt text that stands before it in its row.
function labelUnlabelled(node) {
  for (const x of node.querySelectorAll('input:not([type="hidden"]), select, textarea')) {
    if (x.hasAttribute('aria-label') || (x.labels && x.labels.length)) continue;
    const row = x.closest('.field');
    const prompt = row && row.querySelector('.prompt');
    const text = (x.title || (prompt && prompt.textContent) || x.dataset.name || '').trim();
    if (text) x.setAttribute('aria-label', text.replace(/^\?/, ''));
  }
}

// The print preview's fit, as the user last chose it: the page's own width at the window's zoom,
// the page as wide as the window, or the whole page in sight.
export function fitPreview(node) {
  const box = node.querySelector('.preview-page');
  if (!box) return;
  const img = box.querySelector('img');
  const mode = localStorage.getItem('zade-vista-ajuste') || '';
  for (const b of node.querySelectorAll('[data-fit]')) b.setAttribute('aria-pressed', String(b.dataset.fit === mode));
  if (!img) return;
  const nw = img.naturalWidth || 816;
  const nh = img.naturalHeight || 1056;
  const pct = parseInt(box.dataset.zoom || '100', 10);
  const room = box.clientWidth - 24 - 16;
  let width = Math.round(nw * pct / 100);
  if (mode === 'width' && room > 0) width = room;
  else if (mode === 'page' && room > 0) width = Math.max(50, Math.floor(Math.min(room / nw, (box.clientHeight - 24) / nh) * nw));
  img.style.width = `${width}px`;
}


// The lists of a window shown, each with its box, grouped by the line they stand on (lists side
// by side share a line).
function listLines(node) {
  const lines = new Map();
  for (const l of node.querySelectorAll('.list-scroll')) {
    if (l.offsetParent === null || l.closest('.list.tree')) continue;
    const top = Math.round(l.getBoundingClientRect().top);
    if (!lines.has(top)) lines.set(top, []);
    lines.get(top).push(l);
  }
  return [...lines.values()];
}

// The width a window's lists still want to show every column without a sideways scroll: on
// each line the sum of what its lists lack, the widest line counting.
function listsWant(node) {
  let want = 0;
  // Lists side by side share what the window adds, so each gets its part of it; a list
  // short of width also gets room for its vertical scroll bar.
  for (const line of listLines(node)) {
    const lack = Math.max(...line.map((l) => l.scrollWidth - l.clientWidth));
    if (lack > 0) want = Math.max(want, line.length * (lack + 18));
  }
  return want;
}

// A window whose body would scroll down `over` pixels gives them up from its lists, each line of lists
// its share of it and none below a few rows, so the lists below and the buttons come into sight.
function shareHeight(node, over) {
  const lines = listLines(node).map((line) => ({ line, h: Math.max(...line.map((l) => l.clientHeight)) }));
  const total = lines.reduce((s, x) => s + x.h, 0);
  if (!total) return;
  for (const { line, h } of lines) {
    const height = Math.max(120, Math.floor(h - (over * h) / total));
    for (const l of line) l.style.height = `${height}px`;
  }
}

export class DesktopView {
  constructor(root, taskbar, send, menu) {
    this.root = root;
    this.taskbar = taskbar;
    this.send = send;          // (windowId, event) => void
    this.menu = menu || '';    // the menu procedure's name, as the server gives it
    this.windows = [];         // the last models
    this.views = new Map();    // id -> { el, json, model }
    this.order = [];           // ids, bottom to top, as the user raised them
    this.user = '';
    this.tabMemo = new Map();
    this.scrollMemo = new Map();
    this.placed = 0;
  }

  // Whether a window is the module's menu (it keeps the left side and the tree's size).
  isMenu(w) {
    return this.menu !== '' && w.procedure === this.menu;
  }

  // The window the keyboard talks to: the topmost shown one, or the window it waits for.
  activeWindow() {
    for (let i = this.order.length - 1; i >= 0; i--) {
      const w = this.windows.find((x) => x.id === this.order[i]);
      if (w && !w.hidden) return this.threadTop(w);
    }
    return null;
  }

  threadTop(w) {
    let top = w;
    for (const x of this.windows) if (x.thread === w.thread && !x.hidden) top = x;
    return top;
  }

  raise(id) {
    const w = this.windows.find((x) => x.id === id);
    if (!w) return;
    const ids = this.windows.filter((x) => x.thread === w.thread).map((x) => x.id);
    this.order = this.order.filter((x) => !ids.includes(x)).concat(ids);
    this.applyOrder();
  }

  applyOrder() {
    this.order.forEach((id, i) => {
      const v = this.views.get(id);
      if (v) {
        v.el.style.zIndex = String(10 + i);
        v.el.classList.toggle('active', i === this.order.length - 1);
      }
    });
  }

  update(windows) {
    const previous = new Map(this.windows.map((w) => [w.id, w]));
    this.windows = windows;
    const ids = new Set(windows.map((w) => w.id));
    for (const [id, v] of this.views) {
      if (!ids.has(id)) { v.el.remove(); this.views.delete(id); }
    }
    this.order = this.order.filter((id) => ids.has(id));
    for (const w of windows) {
      if (!this.order.includes(w.id)) this.order.push(w.id);
      const before = previous.get(w.id);
      // A new message box or a window that shows itself again comes to the front.
      if (before && ((!before.dialog && w.dialog) || (before.hidden && !w.hidden))) this.raise(w.id);
    }
    const newest = windows.filter((w) => !previous.has(w.id)).map((w) => w.id);
    for (const id of newest) this.raise(id);
    for (const w of windows) this.draw(w);
    this.applyOrder();
    this.drawTasks();
  }

  draw(w) {
    let v = this.views.get(w.id);
    if (w.hidden) {
      if (v) { v.el.hidden = true; v.key = ''; }
      return;
    }
    // The window's revision and what changes without its thread: nothing else can differ.
    const key = `${w.revision}|${w.busy}|${w.blocked}|${w.pollable}|${w.thread}|${w.revision ? '' : JSON.stringify(w)}`;
    if (v && v.key === key) { v.el.hidden = false; return; }
    const fresh = !v;
    if (!v) {
      v = { el: el('section', 'win'), key: '', model: w, focus: '', lastFocus: '' };
      v.el.dataset.id = String(w.id);
      v.el.setAttribute('role', 'dialog');
      v.el.addEventListener('mousedown', () => { this.raise(w.id); }, true);
      v.el.addEventListener('focusin', (ev) => {
        const n = ev.target.closest && ev.target.closest('[data-name]');
        if (n && !ev.target.closest('.dialog-overlay')) v.lastFocus = n.dataset.name;
      });
      v.el.addEventListener('input', (ev) => {
        if (ev.target.classList) ev.target.classList.remove('invalid');
        if (ev.target.removeAttribute) { ev.target.removeAttribute('aria-invalid'); ev.target.removeAttribute('aria-describedby'); }
        ev.target._error = '';
        const note = ev.target.closest && ev.target.closest('.field-input')?.querySelector(':scope > .field-error');
        if (note) note.remove();
      });
      this.root.appendChild(v.el);
      this.views.set(w.id, v);
    }
    const before = v.model;
    v.el.hidden = false;
    v.key = key;
    v.model = w;
    const next = el('section', 'win');
    this.build(v, w, next, !fresh);
    const invalid = [...v.el.querySelectorAll('.invalid')].map((x) => [x.dataset.name, x._error || '']);
    v.el.className = next.className;
    v.el.dataset.procedure = w.procedure;
    v.el.setAttribute('aria-label', w.caption || w.procedure);
    if (fresh) {
      for (const n of [...next.childNodes]) v.el.appendChild(n);
    } else {
      patchChildren(v.el, next);
      for (const s of v.el.querySelectorAll('.list[data-stand-in]')) s.replaceWith(s._make());
    }
    v.dialogFocus = w.dialog ? (v.el.querySelector('.dialog-overlay .btn.primary') || v.el.querySelector('.dialog-overlay button')) : null;
    // A field marked in error stays marked until the user types in it again.
    for (const [name, text] of invalid) this.markInvalid(v.el, name, text);
    this.alignPrompts(v.el);
    labelUnlabelled(v.el);
    if (fresh) this.place(v, w);
    else if ((v.widened = (v.widened || 0) + 1) <= 3) this.widen(v.el);
    this.fit(v.el, w);
    fitPreview(v.el);
    this.settleFocus(v, w, before, fresh);
  }

  // The field a warning was about: outlined, with the warning's text under it.
  markInvalid(node, name, text = '') {
    const t = node.querySelector(`[data-name="${CSS.escape(name)}"]:not(.list)`);
    if (!t) return;
    t.classList.add('invalid');
    t.setAttribute('aria-invalid', 'true');
    t._error = text;
    const box = t.closest('.field-input') || t.parentNode;
    let note = box.querySelector(':scope > .field-error');
    if (!text) { if (note) note.remove(); return; }
    if (!note) {
      note = el('div', 'field-error');
      note.id = `${t.id || 'c'}-error`;
      box.appendChild(note);
    }
    note.textContent = text;
    t.setAttribute('aria-describedby', note.id);
  }

  // Where the cursor goes after a change: the message box's button; the field a message was
  // about once it closes; the control after a lookup when the looked-up window closes; the
  // control the procedure names; the window's first control when it comes to the front.
  settleFocus(v, w, before, fresh) {
    const node = v.el;
    const isActive = this.activeWindow() === w;
    if (v.dialogFocus) {
      if (!before || !before.dialog || before === w) v.dialogField = w.focus || v.lastFocus;
      if (isActive) v.dialogFocus.focus();
      return;
    }
    if (!isActive) return;
    if (before && before.dialog && !w.dialog && !fresh) {
      const name = w.focus || v.dialogField;
      const warned = ['exclamation', 'hand'].includes(before.dialog.icon);
      v.dialogField = '';
      if (name && this.focusControl(node, name)) {
        if (warned) this.markInvalid(node, name, (before.dialog.text || '').replace(/\|/g, ' '));
        v.focus = w.focus;
        return;
      }
    }
    if (before && before.blocked && !w.blocked && v.lastFocus) {
      // Back from a called window (a lookup): on to the control after the one looked up.
      v.focus = w.focus;
      if (this.focusAfter(node, v.lastFocus)) return;
    }
    if (w.focus && w.focus !== v.focus) {
      v.focus = w.focus;
      if (this.focusControl(node, w.focus)) return;
    }
    v.focus = w.focus;
    if (!node.contains(document.activeElement)) this.focusWindow(w.id);
  }

  focusControl(node, name) {
    const t = node.querySelector(`[data-name="${CSS.escape(name)}"]:not([disabled])`);
    if (!t || t.closest('[inert]')) return false;
    t.focus({ preventScroll: true });
    return document.activeElement === t || t.contains(document.activeElement);
  }

  // The first control that takes the cursor after the field (entry, its lookup button and the
  // description it brings back) that holds the named control.
  focusAfter(node, name) {
    const t = node.querySelector(`[data-name="${CSS.escape(name)}"]`);
    if (!t) return false;
    const group = t.closest('.field-input') || t;
    const all = focusables(node);
    let past = false;
    for (const x of all) {
      if (!past) { if (group.contains(x) || x === group) past = 'in'; continue; }
      if (group.contains(x)) continue;
      if (x.readOnly) continue;
      x.focus({ preventScroll: true });
      return true;
    }
    return false;
  }

  // The raised window takes the cursor: on the control it had, the one it names, or its first.
  focusWindow(id) {
    const w = this.windows.find((x) => x.id === id);
    const v = w && this.views.get(this.threadTop(w).id);
    if (!v) return;
    if (v.dialogFocus) { v.dialogFocus.focus(); return; }
    if (v.el.contains(document.activeElement) && document.activeElement !== v.el) return;
    const tw = v.model;
    if (v.lastFocus && this.focusControl(v.el, v.lastFocus)) return;
    if (tw.focus && this.focusControl(v.el, tw.focus)) return;
    // A new window takes the cursor in its first field the user can type in (not on the tab
    // of its sheet, where the first keystrokes would be lost), else on its first control.
    const all = focusables(v.el);
    const first = all.find((x) => x.matches('input[type="text"], textarea') && !x.readOnly) || all[0];
    if (first) first.focus({ preventScroll: true });
  }

  // Ctrl+F6 sends the top window to the back and the one under it takes the cursor;
  // Ctrl+Shift+F6 brings the one at the back to the front.
  cycle(step) {
    const shown = this.order.filter((id) => {
      const w = this.windows.find((x) => x.id === id);
      return w && !w.hidden && this.threadTop(w) === w;
    });
    if (shown.length < 2) return;
    let target;
    if (step > 0) {
      const top = this.windows.find((x) => x.id === shown[shown.length - 1]);
      const ids = this.windows.filter((x) => x.thread === top.thread).map((x) => x.id);
      this.order = ids.concat(this.order.filter((x) => !ids.includes(x)));
      target = shown[shown.length - 2];
    } else {
      target = shown[0];
    }
    this.raise(target);
    this.focusWindow(target);
  }

  // Tab and Shift+Tab go round the top window's controls and never leave it.
  tab(ev) {
    const w = this.activeWindow();
    const v = w && this.views.get(w.id);
    if (!v || w.dialog) return;
    const all = focusables(v.el);
    if (!all.length) { ev.preventDefault(); return; }
    const i = all.indexOf(document.activeElement);
    if (i < 0) { ev.preventDefault(); (ev.shiftKey ? all[all.length - 1] : all[0]).focus(); return; }
    if (!ev.shiftKey && i === all.length - 1) { ev.preventDefault(); all[0].focus(); }
    else if (ev.shiftKey && i === 0) { ev.preventDefault(); all[all.length - 1].focus(); }
  }

  // Escape as the window's own way out: "Cancelar" in a form, "Salir" in a list, cancelling
  // the choice in a lookup (which has either, or is closed).
  escape() {
    const w = this.activeWindow();
    const v = w && this.views.get(w.id);
    if (!v || w.dialog || w.busy && !w.pollable) return false;
    const buttons = [...v.el.querySelectorAll('.win-body button[data-name]:not([disabled])')];
    const text = (b) => (b.querySelector('.btn-label') || b).textContent.trim().toLowerCase();
    for (const want of ['cancelar', 'cancel', 'salir', 'cerrar']) {
      const b = buttons.find((x) => text(x) === want);
      if (b) { b.click(); return true; }
    }
    if (!w.blocked) { this.send(w.id, { type: 'close' }); return true; }
    return false;
  }

  // The prompts of the fields of one box take the width of the widest, so the entries line up.
  alignPrompts(node) {
    for (const box of node.querySelectorAll('.win-body, .group, .tab-panel')) {
      const fields = [...box.children].filter((e) => e.classList.contains('field'));
      if (fields.length < 2) continue;
      let width = 0;
      for (const f of fields) width = Math.max(width, f.firstElementChild.scrollWidth);
      for (const f of fields) f.style.gridTemplateColumns = `${Math.ceil(width)}px minmax(0, 1fr)`;
    }
  }

  // A window stays inside the desktop: one that would reach past its right or bottom edge
  // moves in, so its buttons stay within reach on a small screen.
  fit(node, w) {
    const areaW = this.root.clientWidth;
    const areaH = this.root.clientHeight;
    if (!areaW || !areaH || node.classList.contains('maximized')) return;
    // A window larger than the desktop is made to fit it; its body scrolls inside.
    if (node.offsetWidth > areaW - 8) node.style.width = `${areaW - 8}px`;
    if (node.offsetHeight > areaH - 8) node.style.height = `${areaH - 8}px`;
    let x = node.offsetLeft;
    let y = node.offsetTop;
    if (x + node.offsetWidth > areaW - 4) x = Math.max(0, areaW - node.offsetWidth - 4);
    if (y + node.offsetHeight > areaH - 4) y = Math.max(0, areaH - node.offsetHeight - 4);
    if (x !== node.offsetLeft || y !== node.offsetTop) {
      node.style.left = `${x}px`;
      node.style.top = `${y}px`;
    }
  }

  // The first rows of a list come after its window is placed: while they arrive, a window
  // whose lists lack width for them grows (within the desktop) rather than scroll sideways.
  widen(node) {
    const areaW = this.root.clientWidth;
    if (!areaW || node.classList.contains('maximized')) return;
    const want = listsWant(node);
    if (want > 0 && node.offsetWidth < areaW - 8) node.style.width = `${Math.min(node.offsetWidth + want, areaW - 8)}px`;
  }

  // Size and place per window name, for the user, in this browser.
  memoKey(w) { return `zade-ventana:${this.user}:${w.procedure}`; }

  remembered(w) {
    try { return JSON.parse(localStorage.getItem(this.memoKey(w)) || 'null'); } catch { return null; }
  }

  remember(v) {
    const node = v.el;
    const w = v.model;
    const m = { x: node.offsetLeft, y: node.offsetTop, max: node.classList.contains('maximized') };
    if (node.style.width) m.w = parseInt(node.style.width, 10);
    if (node.style.height) m.h = parseInt(node.style.height, 10);
    if (v.restore) Object.assign(m, { x: v.restore.x, y: v.restore.y, w: v.restore.w, h: v.restore.h });
    try { localStorage.setItem(this.memoKey(w), JSON.stringify(m)); } catch { /* storage full or off */ }
  }

  place(v, w) {
    const node = v.el;
    const areaW = this.root.clientWidth || 1200;
    const areaH = this.root.clientHeight || 700;
    const memo = this.remembered(w);
    let x;
    let y;
    if (memo && !(w.modal || w.blocked)) ({ x, y } = memo);
    else {
      const k = this.placed++ % 8;
      // The menu tree keeps the left side; other windows open beside it when there is room.
      const tree = this.windows.some((x0) => this.isMenu(x0) && !x0.hidden);
      const left = tree && areaW > 1100 ? 664 : 60;
      x = this.isMenu(w) ? 12 : Math.min(left + k * 28, Math.max(12, areaW - 520));
      y = this.isMenu(w) ? 12 : 20 + k * 24;
      if (w.modal || w.blocked) { x += 40; y += 30; }
      // The print preview takes the desktop's height, centred.
      if (previewOf(w)) { x = Math.max(0, Math.round((areaW - Math.min(1000, areaW - 24)) / 2)); y = 6; }
    }
    node.style.left = `${Math.max(0, Math.min(x, areaW - 120))}px`;
    node.style.top = `${Math.max(0, Math.min(y, areaH - 60))}px`;
    // The window keeps its width while its content changes; a list window takes the
    // desktop's height, so its list shows as many rows as fit.
    // A size the user gave the window stays as it is; otherwise its lists get their width.
    v.widened = memo && memo.w ? Infinity : 0;
    if (memo && memo.w) node.style.width = `${Math.min(memo.w, areaW)}px`;
    else node.style.width = `${Math.min(Math.ceil(node.offsetWidth) + 2 + listsWant(node), areaW - 8)}px`;
    if (memo && memo.h) node.style.height = `${Math.min(memo.h, areaH)}px`;
    else if (!this.isMenu(w) && !previewOf(w) && node.querySelector('.list') && !node.querySelector('.list.tree')) {
      node.style.height = `${Math.max(node.offsetHeight, areaH - node.offsetTop - 12)}px`;
      const body = node.querySelector('.win-body');
      if (body && body.scrollHeight > body.clientHeight) shareHeight(node, body.scrollHeight - body.clientHeight);
    }
    if (memo && memo.max) this.maximize(v, true);
    this.watchSize(v);
  }

  maximize(v, on) {
    const node = v.el;
    if (on) {
      v.restore = { x: node.offsetLeft, y: node.offsetTop, w: parseInt(node.style.width, 10) || node.offsetWidth, h: parseInt(node.style.height, 10) || 0 };
      node.classList.add('maximized');
    } else {
      node.classList.remove('maximized');
      if (v.restore) {
        node.style.left = `${v.restore.x}px`;
        node.style.top = `${v.restore.y}px`;
        node.style.width = `${v.restore.w}px`;
        if (v.restore.h) node.style.height = `${v.restore.h}px`;
      }
      v.restore = null;
    }
  }

  // A size the user gives the window (its corner) is remembered.
  watchSize(v) {
    if (typeof ResizeObserver !== 'function') return;
    let last = `${v.el.style.width}x${v.el.style.height}`;
    new ResizeObserver(() => {
      const now = `${v.el.style.width}x${v.el.style.height}`;
      if (now !== last && v.el.isConnected) { last = now; this.remember(v); }
      if (v.el.isConnected) fitPreview(v.el);
    }).observe(v.el);
  }

  build(v, w, node, standIns = false) {
    node.className = v.el.className;
    node.classList.toggle('modal', !!w.modal);
    node.classList.toggle('tree-window', this.isMenu(w));
    const preview = previewOf(w);
    node.classList.toggle('preview-window', !!preview);
    if (preview && String(preview.layout || '').includes('maximized') && !v.previewPlaced) {
      v.previewPlaced = true;
      node.classList.add('maximized');
    }
    node.dataset.procedure = w.procedure;
    node.setAttribute('aria-label', w.caption || w.procedure);
    const title = el('header', 'win-title');
    title.appendChild(el('span', 'win-caption', w.caption || w.procedure));
    if (w.busy) title.appendChild(el('span', 'win-busy', 'trabajando…'));
    const close = el('button', 'win-close', '×');
    close.type = 'button';
    close.title = 'Cerrar';
    close.setAttribute('aria-label', 'Cerrar');
    close.disabled = w.blocked || !!w.dialog;
    close.addEventListener('click', () => this.send(w.id, { type: 'close' }));
    title.appendChild(close);
    this.dragWith(title, v);
    title.addEventListener('dblclick', (ev) => {
      if (ev.target.closest('button')) return;
      this.maximize(v, !v.el.classList.contains('maximized'));
      this.remember(v);
    });
    node.appendChild(title);

    const body = el('div', 'win-body');
    const ctx = {
      win: w,
      root: body,
      byName: indexControls(w.controls || []),
      send: (e) => this.send(w.id, e),
      tabMemo: this.tabMemo,
      scrollMemo: this.scrollMemo,
      redraw: () => { v.key = ''; this.draw(v.model); },
      images: v.images || (v.images = new Map()),
      fit: (n) => fitPreview(n),
      standIns,
    };
    if (preview) {
      body.classList.add('preview-body');
      body.appendChild(renderPreview(w.controls || [], ctx));
    } else {
      body.appendChild(renderControls(w.controls || [], ctx));
    }
    node.appendChild(body);
    if (w.status) node.appendChild(el('footer', 'win-status', w.status));

    if (w.blocked) node.appendChild(el('div', 'win-blocked', ''));
    else if (w.busy && !w.dialog && !w.pollable) node.appendChild(el('div', 'win-working', 'Trabajando…'));
    if (w.dialog) {
      const { overlay } = renderDialog(w.dialog, (e) => this.send(w.id, e));
      overlay.dataset.sig = JSON.stringify(w.dialog);
      node.appendChild(overlay);
      v.dialogFocus = null;
    } else {
      v.dialogFocus = null;
    }
  }

  dragWith(handle, v) {
    const node = v.el;
    handle.addEventListener('pointerdown', (ev) => {
      if (ev.target.closest('button') || node.classList.contains('maximized')) return;
      const start = { x: ev.clientX, y: ev.clientY, left: node.offsetLeft, top: node.offsetTop };
      handle.setPointerCapture(ev.pointerId);
      const move = (e) => {
        const x = Math.max(0, Math.min(start.left + e.clientX - start.x, this.root.clientWidth - 80));
        const y = Math.max(0, Math.min(start.top + e.clientY - start.y, this.root.clientHeight - 30));
        node.style.left = `${x}px`;
        node.style.top = `${y}px`;
      };
      const up = () => {
        handle.removeEventListener('pointermove', move);
        handle.removeEventListener('pointerup', up);
        if (node.offsetLeft !== start.left || node.offsetTop !== start.top) this.remember(v);
      };
      handle.addEventListener('pointermove', move);
      handle.addEventListener('pointerup', up);
    });
  }

  drawTasks() {
    // Drawn again only when it changes, so a click on it is never lost to a redraw.
    const key = JSON.stringify(this.windows.map((w) => [w.id, w.hidden, w.blocked, w.caption]));
    if (key === this.tasksKey) return;
    this.tasksKey = key;
    this.taskbar.textContent = '';
    for (const w of this.windows) {
      if (w.blocked && !w.hidden) continue;
      const b = el('button', 'task', w.hidden ? `${w.caption} (oculto)` : (w.caption || w.procedure));
      b.type = 'button';
      b.dataset.id = String(w.id);
      if (w.hidden) b.classList.add('hidden-task');
      b.title = w.hidden ? 'Mostrar de nuevo' : 'Traer al frente';
      b.addEventListener('click', () => {
        if (w.hidden) this.send(w.id, { type: 'show' });
        else { this.raise(w.id); this.focusWindow(w.id); }
      });
      this.taskbar.appendChild(b);
    }
  }

  // Alt+letter presses the window's button with that accelerator.
  accelerator(letter) {
    const w = this.activeWindow();
    if (!w || w.dialog || w.busy) return false;
    const v = this.views.get(w.id);
    if (!v) return false;
    const b = v.el.querySelector(`button[data-accel="${CSS.escape(letter)}"]:not([disabled])`);
    if (!b) return false;
    // The field being typed in gives its text first, as when the button is clicked.
    const typing = document.activeElement;
    if (typing && typing !== b && v.el.contains(typing) && typeof typing.blur === 'function') typing.blur();
    b.focus({ preventScroll: true });
    b.click();
    return true;
  }

  focusDialog() {
    const w = this.activeWindow();
    const v = w && this.views.get(w.id);
    if (v && v.dialogFocus) v.dialogFocus.focus();
  }

  // The whole window drawn again from nothing (the client measure compares it with patching).
  rebuildAll() {
    for (const v of this.views.values()) {
      if (v.el.hidden) continue;
      const next = el('section', 'win');
      this.build(v, v.model, next);
      v.el.replaceChildren(...next.childNodes);
      this.alignPrompts(v.el);
      fitPreview(v.el);
    }
  }
}

export { accelText };
