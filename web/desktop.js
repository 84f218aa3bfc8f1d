// The desktop: every open window of the session drawn from its model, topmost last; called
// windows stay over the window that called them, message boxes over the window that asks.

import { el, accelText, renderControls, renderPreview, previewOf, indexControls } from './controls.js';
import { renderDialog } from './dialogs.js';

export class DesktopView {
  constructor(root, taskbar, send, menu) {
    this.root = root;
    this.taskbar = taskbar;
    this.send = send;          // (windowId, event) => void
    this.menu = menu || '';    // the menu procedure's name, as the server gives it
    this.windows = [];         // the last models
    this.views = new Map();    // id -> { el, json, model }
    this.order = [];           // ids, bottom to top, as the user raised them
    this.positions = new Map();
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
    const json = JSON.stringify(w);
    let v = this.views.get(w.id);
    if (w.hidden) {
      if (v) v.el.hidden = true;
      if (v) v.json = '';
      return;
    }
    if (v && v.json === json) { v.el.hidden = false; return; }
    if (!v) {
      v = { el: el('section', 'win'), json: '', model: w, focus: '' };
      v.el.dataset.id = String(w.id);
      v.el.setAttribute('role', 'dialog');
      v.el.addEventListener('mousedown', () => { this.raise(w.id); }, true);
      this.root.appendChild(v.el);
      this.views.set(w.id, v);
      this.place(v.el, w);
    }
    const keep = this.saveState(v.el);
    v.el.hidden = false;
    v.json = json;
    v.model = w;
    this.build(v, w);
    this.alignPrompts(v.el);
    this.fit(v.el, w);
    this.restoreState(v, w, keep);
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
    let x = node.offsetLeft;
    let y = node.offsetTop;
    if (x + node.offsetWidth > areaW - 4) x = Math.max(0, areaW - node.offsetWidth - 4);
    if (y + node.offsetHeight > areaH - 4) y = Math.max(0, areaH - node.offsetHeight - 4);
    if (x !== node.offsetLeft || y !== node.offsetTop) {
      node.style.left = `${x}px`;
      node.style.top = `${y}px`;
      this.positions.set(w.id, { x, y });
    }
  }

  place(node, w) {
    const pos = this.positions.get(w.id);
    const areaW = this.root.clientWidth || 1200;
    let x;
    let y;
    if (pos) ({ x, y } = pos);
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
    node.style.left = `${Math.max(0, x)}px`;
    node.style.top = `${Math.max(0, y)}px`;
    this.positions.set(w.id, { x, y });
  }

  build(v, w) {
    const node = v.el;
    node.textContent = '';
    node.classList.toggle('modal', !!w.modal);
    node.classList.toggle('tree-window', this.isMenu(w));
    const preview = previewOf(w);
    node.classList.toggle('preview-window', !!preview);
    node.classList.toggle('maximized', !!preview && String(preview.layout || '').includes('maximized'));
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
    this.dragWith(title, node, w.id);
    node.appendChild(title);

    const body = el('div', 'win-body');
    const ctx = {
      win: w,
      root: body,
      byName: indexControls(w.controls || []),
      send: (e) => this.send(w.id, e),
      tabMemo: this.tabMemo,
      scrollMemo: this.scrollMemo,
      redraw: () => { v.json = ''; this.draw(w); },
      images: v.images || (v.images = new Map()),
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
      const { overlay, defaultButton } = renderDialog(w.dialog, (e) => this.send(w.id, e));
      node.appendChild(overlay);
      v.dialogFocus = defaultButton;
    } else {
      v.dialogFocus = null;
    }
  }

  dragWith(handle, node, id) {
    handle.addEventListener('pointerdown', (ev) => {
      if (ev.target.closest('button')) return;
      const start = { x: ev.clientX, y: ev.clientY, left: node.offsetLeft, top: node.offsetTop };
      handle.setPointerCapture(ev.pointerId);
      const move = (e) => {
        const x = Math.max(0, Math.min(start.left + e.clientX - start.x, this.root.clientWidth - 80));
        const y = Math.max(0, Math.min(start.top + e.clientY - start.y, this.root.clientHeight - 30));
        node.style.left = `${x}px`;
        node.style.top = `${y}px`;
        this.positions.set(id, { x, y });
      };
      const up = () => { handle.removeEventListener('pointermove', move); handle.removeEventListener('pointerup', up); };
      handle.addEventListener('pointermove', move);
      handle.addEventListener('pointerup', up);
    });
  }

  // What the user had going in a window: the control with the cursor, typing not yet sent,
  // where each list was scrolled.
  saveState(node) {
    const s = { focus: null, caret: null, dirty: new Map(), scroll: new Map() };
    const a = document.activeElement;
    if (a && node.contains(a) && a.dataset && a.dataset.name) {
      s.focus = a.dataset.name;
      if (typeof a.selectionStart === 'number') s.caret = [a.selectionStart, a.selectionEnd];
    }
    for (const i of node.querySelectorAll('[data-dirty="1"]')) s.dirty.set(i.dataset.name, i.value);
    for (const l of node.querySelectorAll('.list')) {
      const sc = l.querySelector('.list-scroll');
      if (sc) s.scroll.set(l.dataset.name, sc.scrollTop);
    }
    const pg = node.querySelector('.preview-page');
    if (pg) s.page = [pg.dataset.src || '', pg.scrollTop, pg.scrollLeft];
    return s;
  }

  restoreState(v, w, s) {
    const node = v.el;
    const pg = node.querySelector('.preview-page');
    // The same page keeps its place; another page starts at its top.
    if (pg && s.page && s.page[0] === (pg.dataset.src || '')) { pg.scrollTop = s.page[1]; pg.scrollLeft = s.page[2]; }
    for (const [name, value] of s.dirty) {
      const i = node.querySelector(`[data-name="${CSS.escape(name)}"]`);
      if (i && 'value' in i && !i.disabled) { i.value = value; i.dataset.dirty = '1'; }
    }
    for (const l of node.querySelectorAll('.list')) {
      const sc = l.querySelector('.list-scroll');
      const name = l.dataset.name;
      const dir = this.scrollMemo.get(name);
      if (dir) {
        this.scrollMemo.delete(name);
        sc.scrollTop = dir === 'down' ? Math.max(0, sc.scrollHeight / 2 - sc.clientHeight / 2) : sc.scrollHeight / 3;
      } else if (s.scroll.has(name)) {
        sc.scrollTop = s.scroll.get(name);
      }
      const sel = l.querySelector('tr.sel');
      if (sel) {
        const top = sel.offsetTop - sc.querySelector('thead').offsetHeight;
        if (top < sc.scrollTop) sc.scrollTop = top;
        else if (sel.offsetTop + sel.offsetHeight > sc.scrollTop + sc.clientHeight) {
          sc.scrollTop = sel.offsetTop + sel.offsetHeight - sc.clientHeight;
        }
      }
    }
    const isActive = this.order[this.order.length - 1] === w.id;
    if (v.dialogFocus) { if (isActive) v.dialogFocus.focus(); return; }
    let name = s.focus;
    // The procedure moved the cursor: follow it.
    if (w.focus && w.focus !== v.focus) name = w.focus;
    v.focus = w.focus;
    if (name) {
      const target = node.querySelector(`[data-name="${CSS.escape(name)}"]:not([disabled])`);
      if (target && (isActive || s.focus)) {
        target.focus({ preventScroll: true });
        if (s.caret && name === s.focus && typeof target.setSelectionRange === 'function') {
          try { target.setSelectionRange(s.caret[0], s.caret[1]); } catch { /* not a text input */ }
        }
      }
    } else if (isActive && !node.contains(document.activeElement)) {
      const first = node.querySelector('.list[tabindex="0"], input:not([disabled]), select:not([disabled])');
      if (first) first.focus({ preventScroll: true });
    }
  }

  drawTasks() {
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
        else this.raise(w.id);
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
    b.click();
    return true;
  }

  focusDialog() {
    const w = this.activeWindow();
    const v = w && this.views.get(w.id);
    if (v && v.dialogFocus) v.dialogFocus.focus();
  }
}

export { accelText };
