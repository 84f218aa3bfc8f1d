// Draws the controls of a window model, in their declared order: prompts beside their
// entries, groups, sheets with tabs, lists (trees too), buttons with their accelerators.
// Every text comes from the server and is set as text, never as markup.

import { openCalendar } from './dialogs.js';

export function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined && text !== null) e.textContent = text;
  return e;
}

// "&Insertar" shows I underlined; "&&" is a plain "&".
export function accelText(text) {
  const frag = document.createDocumentFragment();
  let key = '';
  let buf = '';
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (ch === '&' && text[i + 1] === '&') { buf += '&'; i++; continue; }
    if (ch === '&' && i + 1 < text.length && !key) {
      if (buf) frag.appendChild(document.createTextNode(buf));
      buf = '';
      key = text[i + 1];
      frag.appendChild(el('u', '', key));
      i++;
      continue;
    }
    buf += ch;
  }
  if (buf) frag.appendChild(document.createTextNode(buf));
  return { frag, key: key.toLowerCase(), plain: text.replace(/&(?!&)/g, '').replace(/&&/g, '&') };
}

function pictureInfo(picture) {
  const p = (picture || '').trim();
  const m = /^@([a-zA-Z])(-?)(\d*)/.exec(p);
  if (!m) return { kind: '', width: 0 };
  const kind = m[1].toLowerCase();
  const width = parseInt(m[3] || '0', 10);
  return { kind, width, sep: (p.match(/[.\-\/]$/) || ['.'])[0] };
}

function isNumericPicture(picture) { return pictureInfo(picture).kind === 'n'; }

function setCommonState(input, c) {
  input.dataset.name = c.name;
  input.disabled = !c.enabled;
  if (c.readOnly) input.readOnly = true;
  if (c.required) input.required = true;
  if (c.tip) input.title = c.tip;
}

// An input that sends what the user typed when it is accepted (Enter, or leaving it changed).
function wireAccept(input, c, ctx, getValue) {
  // What the server last knew, on the element: a patched entry takes the new model's.
  input._sent = c.value;
  const commit = (always) => {
    const v = getValue();
    if (!always && v === input._sent) return;
    input._sent = v;
    delete input.dataset.dirty;
    ctx.send({ type: 'accepted', control: c.name, value: v });
  };
  input.addEventListener('input', () => { input.dataset.dirty = '1'; });
  input.addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter' && !(input.tagName === 'TEXTAREA' && !ev.ctrlKey)) {
      ev.preventDefault();
      ev.stopPropagation();
      commit(true);
      toAcceptButton(input);
    }
  });
  input.addEventListener('change', () => commit(false));
  return commit;
}

// Enter in a form's last field goes on to its accept button ("Aceptar"), which Enter then
// presses; in any other field the cursor stays for the answer to move it.
function toAcceptButton(input) {
  const body = input.closest('.win-body');
  if (!body || input.dataset.locator === '1') return;
  const fields = [...body.querySelectorAll('input[type="text"]:not([disabled]), textarea:not([disabled]), select:not([disabled])')]
    .filter((x) => !x.readOnly && x.offsetParent !== null && !x.closest('[inert]') && !x.closest('.dialog-overlay'));
  if (fields[fields.length - 1] !== input) return;
  const label = (b) => (b.querySelector('.btn-label') || b).textContent.replace(/&/g, '').trim().toLowerCase();
  const accept = [...body.querySelectorAll('button[data-name]:not([disabled])')]
    .find((b) => b.dataset.name.toUpperCase() === '?OK' || label(b) === 'aceptar');
  if (accept) accept.focus({ preventScroll: true });
}

function labelFor(c, ctx, target) {
  const p = c.prompt ? ctx.byName.get(c.prompt.toLowerCase()) : null;
  if (!p || !p.visible) return null;
  const l = el('label', 'prompt');
  l.appendChild(accelText(p.text).frag);
  l.htmlFor = target.id;
  if (!p.enabled) l.classList.add('disabled');
  return l;
}

let idCounter = 0;
function newId() { return `c${++idCounter}`; }

function field(c, ctx, input, extra) {
  const row = el('div', 'field');
  input.id = newId();
  const l = labelFor(c, ctx, input);
  row.appendChild(l || el('span', 'prompt'));
  const box = el('div', 'field-input');
  box.appendChild(input);
  if (extra) box.appendChild(extra);
  row.appendChild(box);
  return row;
}

function entry(c, ctx) {
  const info = pictureInfo(c.picture);
  const input = el('input', 'entry');
  input.type = 'text';
  input.value = c.value || '';
  input.autocomplete = 'off';
  input.spellcheck = false;
  setCommonState(input, c);
  if (info.kind === 's' && info.width) input.maxLength = Math.max(info.width, 1);
  if (info.kind === 'n') { input.classList.add('num'); input.inputMode = 'decimal'; }
  if (info.kind === 'd') input.placeholder = `dd${info.sep}mm${info.sep}aaaa`;
  // A date shows dd.mm.aaaa whatever the picture's width says.
  const chars = info.kind === 'd' ? 10 : info.width ? Math.min(Math.max(info.width, 4), 48) : 20;
  input.style.width = `${chars + 2}ch`;
  if (c.picture) input.dataset.picture = c.picture;
  const locator = (c.layout || '').split(' ').includes('locator');
  if (locator) input.dataset.locator = '1';
  const commit = wireAccept(input, c, ctx, () => input.value);
  if (locator) {
    // A locator positions its list at each keystroke, as the clerk types; while it has the
    // cursor it keeps the clerk's text, even when the list it moved writes the row's code back.
    input.addEventListener('input', () => {
      input.dataset.typing = '1';
      if (input.value.trim() !== '') commit(false);
    });
    input.addEventListener('blur', () => { delete input.dataset.typing; });
  }
  if ((c.layout || '').split(' ').includes('search')) {
    // A search narrows its list as the clerk types, and shows the whole list again when emptied.
    input.addEventListener('input', () => commit(false));
  }
  let extra = null;
  if ((c.layout || '').split(' ').includes('calendar') || info.kind === 'd') {
    extra = el('button', 'cal-button', '▦');
    extra.type = 'button';
    extra.title = 'Calendario';
    extra.setAttribute('aria-label', 'Calendario');
    extra.disabled = !c.enabled || !!c.readOnly;
    extra.addEventListener('click', () => openCalendar(input, info.sep, () => commit(true)));
  }
  return field(c, ctx, input, extra);
}

function spin(c, ctx) {
  const input = el('input', 'entry num');
  input.type = 'text';
  input.inputMode = 'numeric';
  input.value = c.value || '';
  input.style.width = '8ch';
  setCommonState(input, c);
  const commit = wireAccept(input, c, ctx, () => input.value);
  const buttons = el('span', 'spin-buttons');
  for (const [t, d] of [['▲', 1], ['▼', -1]]) {
    const b = el('button', 'spin-button', t);
    b.type = 'button';
    b.tabIndex = -1;
    b.disabled = !c.enabled || !!c.readOnly;
    b.addEventListener('click', () => {
      const n = parseFloat((input.value || '0').replace(/[^\d\-.,]/g, '').replace(',', '.')) || 0;
      input.value = String(n + d);
      commit(true);
    });
    buttons.appendChild(b);
  }
  return field(c, ctx, input, buttons);
}

function textArea(c, ctx) {
  const t = el('textarea', 'textarea');
  t.value = c.value || '';
  t.rows = 4;
  setCommonState(t, c);
  wireAccept(t, c, ctx, () => t.value);
  return field(c, ctx, t);
}

function dropList(c, ctx) {
  const s = el('select', 'droplist');
  setCommonState(s, c);
  let found = false;
  for (const ch of c.choices || []) {
    const o = el('option', '', ch.text);
    o.value = ch.value;
    if (ch.value === c.value) { o.selected = true; found = true; }
    s.appendChild(o);
  }
  if (!found) s.selectedIndex = -1;
  s.disabled = !c.enabled || !!c.readOnly;
  s.addEventListener('change', () => ctx.send({ type: 'accepted', control: c.name, value: s.value }));
  return field(c, ctx, s);
}

function options(c, ctx) {
  const box = el('fieldset', 'options');
  box.dataset.name = c.name;
  if (c.text) { const lg = el('legend'); lg.appendChild(accelText(c.text).frag); box.appendChild(lg); }
  const group = newId();
  for (const ch of c.choices || []) {
    const l = el('label', 'option');
    const r = el('input');
    r.type = 'radio';
    r.name = group;
    r.value = ch.value;
    r.checked = ch.value === c.value;
    r.disabled = !c.enabled || !!c.readOnly;
    r.dataset.name = c.name;
    r.addEventListener('change', () => { if (r.checked) ctx.send({ type: 'accepted', control: c.name, value: r.value }); });
    l.appendChild(r);
    l.appendChild(document.createTextNode(' ' + ch.text));
    box.appendChild(l);
  }
  return box;
}

function check(c, ctx) {
  const l = el('label', 'check');
  const b = el('input');
  b.type = 'checkbox';
  b.checked = c.value === '1';
  setCommonState(b, c);
  b.disabled = !c.enabled || !!c.readOnly;
  b.addEventListener('change', () => ctx.send({ type: 'accepted', control: c.name, value: b.checked ? '1' : '0' }));
  l.appendChild(b);
  const t = el('span');
  t.appendChild(accelText(c.text || '').frag);
  l.appendChild(t);
  if (c.tip) l.title = c.tip;
  const row = el('div', 'field');
  row.appendChild(el('span', 'prompt'));
  row.appendChild(l);
  return row;
}

// The icons the client draws; a procedure names them by its own file names ("buscar.ico").
const ICONS = new Set(['raiz', 'carpeta', 'ventana', 'informe', 'consulta', 'ayuda', 'expandir', 'contraer', 'ocultar',
  'usuario', 'salir', 'calendario']);
const ICON_ALIASES = { buscar: 'consulta', exits: 'salir', calendar: 'calendario' };

export function iconName(icon) {
  const base = String(icon || '').toLowerCase().replace(/\.(ico|bmp|gif|png|svg)$/, '').replace(/[^a-z0-9_-]/g, '');
  const name = ICON_ALIASES[base] || base;
  return ICONS.has(name) ? name : '';
}

function button(c, ctx) {
  const b = el('button', 'btn');
  b.type = 'button';
  const a = accelText(c.text || '');
  const icon = iconName(c.icon);
  if (icon) b.appendChild(el('span', `icon icon-${icon}`));
  const label = el('span', 'btn-label');
  label.appendChild(a.frag);
  if (a.plain) b.appendChild(label);
  else if (!icon) b.appendChild(el('span', 'btn-label', '…'));
  if (!a.plain) {
    b.classList.add('icon-only');
    b.setAttribute('aria-label', c.tip || (icon === 'calendario' ? 'Calendario' : icon === 'consulta' ? 'Buscar' : '…'));
  }
  b.dataset.name = c.name;
  if (a.key) b.dataset.accel = a.key;
  b.disabled = !c.enabled;
  if (c.tip) b.title = c.tip;
  b.addEventListener('click', () => ctx.send({ type: 'accepted', control: c.name }));
  return b;
}

function stringText(c) {
  const s = el('div', (c.layout || '').includes('title') ? 'string title' : 'string', c.text || c.value || '');
  s.dataset.name = c.name;
  return s;
}

function progress(c) {
  const box = el('div', 'progress');
  box.setAttribute('role', 'progressbar');
  box.setAttribute('aria-label', 'Progreso');
  const v = Math.max(0, Math.min(100, parseInt(c.value || '0', 10) || 0));
  box.setAttribute('aria-valuenow', String(v));
  box.setAttribute('aria-valuemin', '0');
  box.setAttribute('aria-valuemax', '100');
  const bar = el('div', 'progress-bar');
  bar.style.width = `${v}%`;
  box.appendChild(bar);
  box.appendChild(el('span', 'progress-text', `${v} %`));
  box.dataset.name = c.name;
  return box;
}

// ---- lists ---------------------------------------------------------------------------------

// A list is one box that stays while its window lives: its rows, headings and footer are
// drawn again from each model, but the scroller keeps its place, so the wheel, the scroll bar
// and dragging it page through the whole list. The scroll bar stands for every row of the
// list (its total once counted); the client asks the server for the rows it has room for.
const MAX_SCROLL_PX = 8000000;

// Counts group their digits as the amounts in the cells do ("8,718,631").
function thousands(n) { return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ','); }

// "2,510 de 4,999": the selected row (or the first shown) and the total. A position still
// being counted is not shown.
export function listPosition(c) {
  const place = countedPosition(c);
  return c.note ? `${place} · ${c.note}` : place;
}

function countedPosition(c) {
  const rows = c.rows || [];
  if (!rows.length) return 'Sin registros';
  const first = c.first || 0;
  const at = c.selected >= 0 ? c.selected : first;
  const exact = c.exact !== false;
  if (c.count !== undefined) return exact ? `${thousands(at + 1)} de ${thousands(c.count)}` : `${thousands(c.count)} registros`;
  return exact ? `${thousands(at + 1)}${c.more ? ' de …' : ` de ${thousands(first + rows.length)}`}` : '…';
}

function listTotal(c) {
  const shown = (c.first || 0) + (c.rows || []).length;
  if (c.count !== undefined) return Math.max(c.count, shown);
  // Not counted yet: room for a few pages more, so the wheel keeps going.
  return c.more ? shown + Math.max(c.pageSize || 15, 15) * 4 : shown;
}

function listHead(c, ctx, box) {
  const cols = c.columns || [];
  const thead = el('thead');
  if (cols.some((k) => k.group && !k.hidden)) {
    const gr = el('tr', 'group-row');
    let last = null;
    for (const k of cols) {
      if (k.hidden) continue;
      if (last && last.group === (k.group || '') && k.group) { last.th.colSpan += 1; continue; }
      const th = el('th', 'col-group', k.group || '');
      gr.appendChild(th);
      last = { group: k.group || '', th };
    }
    thead.appendChild(gr);
  }
  const hr = el('tr');
  cols.forEach((k, i) => {
    if (k.hidden) return;
    const th = el('th', '', k.header);
    if (k.width) th.style.minWidth = `${Math.min(k.width, 60)}ch`;
    if (isNumericPicture(k.picture)) th.classList.add('num');
    if (k.sortable) th.classList.add('sortable');
    if (c.sortColumn === i) {
      th.classList.add('sorted');
      th.setAttribute('aria-sort', c.descending ? 'descending' : 'ascending');
      th.appendChild(el('span', 'sort-arrow', c.descending ? ' ▼' : ' ▲'));
    }
    th.title = k.sortable ? (c.sortColumn === i && !c.descending ? 'Ordenar de mayor a menor' : 'Ordenar por esta columna') : 'Orden de la lista';
    th.addEventListener('click', () => { const m = box._c; if (m.enabled) box._ctx.send({ type: 'header', control: m.name, column: i }); });
    hr.appendChild(th);
  });
  thead.appendChild(hr);
  return thead;
}

function listBody(c, ctx, box) {
  const cols = c.columns || [];
  const iconCol = cols.findIndex((k) => k.hidden && k.header === 'Icono');
  const tbody = el('tbody');
  const rows = c.rows || [];
  const levels = c.levels || [];
  const first = c.first || 0;
  const hasKeys = (k) => (ctx.win.keys || []).includes(k);
  rows.forEach((r, i) => {
    const abs = first + i;
    const tr = el('tr');
    tr.dataset.row = String(abs);
    if (abs === c.selected) { tr.classList.add('sel'); tr.setAttribute('aria-selected', 'true'); }
    let lvl = 0;
    let hasChildren = false;
    if (c.tree) {
      lvl = levels[i] || 0;
      const next = levels[i + 1];
      hasChildren = lvl < 0 || (next !== undefined && Math.abs(next) > Math.abs(lvl));
    }
    let firstShown = true;
    cols.forEach((k, ci) => {
      if (k.hidden) return;
      const td = el('td');
      if (isNumericPicture(k.picture)) td.classList.add('num');
      if (c.tree && firstShown) {
        td.classList.add('tree-cell');
        td.style.paddingLeft = `${(Math.max(Math.abs(lvl), 1) - 1) * 18 + 4}px`;
        const ex = el('span', 'expander', hasChildren ? (lvl < 0 ? '▸' : '▾') : '');
        if (hasChildren) {
          ex.title = lvl < 0 ? 'Expandir' : 'Contraer';
          ex.addEventListener('click', (ev) => {
            ev.stopPropagation();
            ctx.send({ type: 'newselection', control: c.name, row: abs });
            if (hasKeys(lvl < 0 ? 'Right' : 'Left')) ctx.send({ type: 'key', key: lvl < 0 ? 'Right' : 'Left', control: c.name });
          });
        }
        td.appendChild(ex);
        if (iconCol >= 0) td.appendChild(el('span', `icon icon-${String(r[iconCol] || '').replace(/[^a-z0-9_-]/gi, '')}`));
        td.appendChild(el('span', 'cell-text', r[ci] || ''));
      } else {
        td.textContent = r[ci] || '';
      }
      firstShown = false;
      tr.appendChild(td);
    });
    // The rows stay while only the selection moves: the handlers read the list's model now.
    tr.addEventListener('click', () => {
      box.focus({ preventScroll: true });
      const m = box._c;
      if (m.enabled && abs !== m.selected) box._ctx.send({ type: 'newselection', control: m.name, row: abs });
    });
    tr.addEventListener('dblclick', () => {
      const m = box._c;
      if (!m.enabled) return;
      if (abs !== m.selected) box._ctx.send({ type: 'newselection', control: m.name, row: abs });
      if (c.tree && hasChildren && hasKeys('Right')) ctx.send({ type: 'key', key: lvl < 0 ? 'Right' : 'Left', control: c.name });
      else ctx.send({ type: 'key', key: 'Enter', control: c.name });
    });
    tbody.appendChild(tr);
  });
  return tbody;
}

// Rows the scroller has room for, from the height of a drawn row.
function rowsThatFit(box) {
  const sc = box._scroller;
  const head = box._table.tHead ? box._table.tHead.offsetHeight : 0;
  const tr = box._table.tBodies[0] && box._table.tBodies[0].rows[0];
  const rowH = (tr && tr.offsetHeight) || box._rowH || 22;
  box._rowH = rowH;
  if (!sc.clientHeight) return 0;
  return Math.max(1, Math.floor((sc.clientHeight - head) / rowH));
}

// The scroll bar's place for the model's first row (without paging again).
function placeScroll(box) {
  const c = box._c;
  const sc = box._scroller;
  if (whole(c)) {
    box._spacer.style.height = '';
    box._table.classList.remove('paged');
    box._wanted = null;
    return;
  }
  const rowH = box._rowH || 22;
  const total = listTotal(c);
  const scale = Math.min(1, MAX_SCROLL_PX / Math.max(total * rowH, 1));
  box._scale = scale;
  const head = box._table.tHead ? box._table.tHead.offsetHeight : 0;
  box._spacer.style.height = `${Math.round(total * rowH * scale + head)}px`;
  box._table.classList.add('paged');
  if (box._wanted !== null && (box._asking || box._next)) return;  // the user is still scrolling
  box._wanted = null;
  const top = Math.round((c.first || 0) * rowH * scale);
  if (Math.abs(sc.scrollTop - top) > 1) { box._quiet = top; sc.scrollTop = top; }
}

// Asks for the rows from `first` (and as many as fit); one request at a time, the latest wins.
function askRows(box, first, rows) {
  const c = box._c;
  if (!c.enabled) return;
  box._next = { first, rows };
  if (box._asking) return;
  const go = () => {
    const n = box._next;
    box._next = null;
    if (!n) { box._asking = false; return; }
    box._asking = true;
    const m = box._c;
    if (n.first === (m.first || 0) && (!n.rows || n.rows === m.pageSize)) { box._asking = false; box._wanted = null; return; }
    const ev = { type: 'scroll', control: m.name, first: n.first };
    if (n.rows) ev.rows = n.rows;
    Promise.resolve(box._ctx.send(ev)).finally(() => {
      box._asking = false;
      if (box._next) go();
      else if (box.isConnected) { box._wanted = null; placeScroll(box); }
    });
  };
  go();
}

// Whether the list has every row drawn: then it scrolls as a plain table, with no paging.
function whole(c) {
  return !c.tree && (c.first || 0) === 0 && !c.more && (c.count === undefined || (c.rows || []).length >= c.count);
}

// Asks for as many rows as the scroller has room for, once for each size.
function fitRows(box) {
  const c = box._c;
  if (!c.enabled || c.tree) return;
  const n = Math.max(5, rowsThatFit(box));
  if (!rowsThatFit(box) || n === c.pageSize || n === box._askedFit) return;
  if (whole(c)) return;
  box._askedFit = n;
  askRows(box, c.first || 0, n);
}

function updateList(box, c, ctx) {
  const old = box._c;
  box._c = c;
  box._ctx = ctx;
  const key = JSON.stringify(c);
  if (box._key === key) return;
  box._key = key;
  box.className = 'list';
  const layout = (c.layout || '').split(' ');
  if (c.tree) box.classList.add('tree');
  if (layout.includes('alt')) box.classList.add('alt');
  if (layout.includes('flat')) box.classList.add('flat');
  if (!c.enabled) box.classList.add('disabled');
  // The scroll region takes the cursor (so the keyboard reaches what it scrolls); the box's
  // own keys see its keystrokes as they bubble up.
  box._scroller.tabIndex = c.enabled ? 0 : -1;
  // The table carries the role, so that its rows are the grid's own rows.
  const table = box._table;
  table.setAttribute('role', c.tree ? 'treegrid' : 'grid');
  const label = ctx && ctx.win ? (ctx.win.caption || ctx.win.procedure || '') : '';
  if (label) table.setAttribute('aria-label', label);
  const headKey = JSON.stringify([c.columns, c.sortColumn, c.descending]);
  if (box._headKey !== headKey) {
    box._headKey = headKey;
    if (table.tHead) table.tHead.remove();
    table.insertBefore(listHead(c, ctx, box), table.firstChild);
  }
  // Rows are drawn again only when they change; a new selection only moves the mark.
  const bodyKey = JSON.stringify([c.rows, c.first, c.levels, c.columns, c.enabled, ctx.win.keys]);
  let body = table.tBodies[0];
  if (!body || box._bodyKey !== bodyKey) {
    box._bodyKey = bodyKey;
    const fresh = listBody(c, ctx, box);
    if (body) table.replaceChild(fresh, body);
    else table.appendChild(fresh);
    body = fresh;
  } else {
    for (const tr of body.rows) {
      const on = Number(tr.dataset.row) === c.selected;
      if (tr.classList.contains('sel') !== on) {
        tr.classList.toggle('sel', on);
        if (on) tr.setAttribute('aria-selected', 'true');
        else tr.removeAttribute('aria-selected');
      }
    }
  }
  box._foot.textContent = listPosition(c);
  if (!c.tree) placeScroll(box);
  // Keep the selected row in sight within a page that is taller than the scroller.
  const sel = body.querySelector('tr.sel');
  if (sel && (c.tree || whole(c))) {
    const sc = box._scroller;
    const head = table.tHead ? table.tHead.offsetHeight : 0;
    if (sel.offsetTop - head < sc.scrollTop) sc.scrollTop = sel.offsetTop - head;
    else if (sel.offsetTop + sel.offsetHeight > sc.scrollTop + sc.clientHeight) sc.scrollTop = sel.offsetTop + sel.offsetHeight - sc.clientHeight;
  }
  if (!old || old.pageSize !== c.pageSize || (old.rows || []).length !== (c.rows || []).length) requestAnimationFrame(() => fitRows(box));
}

function listControl(c, ctx) {
  // Patching a drawn window: a stand-in that the list already drawn takes its model from
  // (web/patch.js), so the rows are not drawn twice; a list not drawn yet is made from it.
  if (ctx.standIns) {
    const s = el('div', 'list');
    s.dataset.name = c.name;
    s.dataset.standIn = '1';
    s._c = c;
    s._ctx = ctx;
    s._make = () => listControl(c, { ...ctx, standIns: false });
    return s;
  }
  const box = el('div', 'list');
  box.dataset.name = c.name;
  box._update = (m, cx) => updateList(box, m, cx);
  const scroller = el('div', 'list-scroll');
  const table = el('table');
  // The table sticks to the top of the scroller while the block under it, as tall as the
  // whole list, gives the scroll bar its length.
  const spacer = el('div', 'list-spacer');
  spacer.appendChild(table);
  scroller.appendChild(spacer);
  box.appendChild(scroller);
  const foot = el('div', 'list-foot');
  foot.setAttribute('aria-live', 'polite');
  box.appendChild(foot);
  Object.assign(box, { _scroller: scroller, _table: table, _spacer: spacer, _foot: foot, _wanted: null, _quiet: null });
  // Focusing the list focuses its scroll region.
  box.focus = (opts) => scroller.focus(opts);
  updateList(box, c, ctx);

  const moveTo = (row) => {
    const m = box._c;
    if (!m.enabled) return;
    const total = m.count !== undefined ? m.count : (m.more ? Infinity : (m.first || 0) + (m.rows || []).length);
    const target = Math.max(0, Math.min(row, total === Infinity ? row : total - 1));
    if (target !== m.selected && target >= 0) box._ctx.send({ type: 'newselection', control: m.name, row: target });
  };
  box.addEventListener('keydown', (ev) => {
    if (ev.target !== box && ev.target !== box._scroller) return;
    const m = box._c;
    const cx = box._ctx;
    const page = m.pageSize || 15;
    const first = m.first || 0;
    const sel = m.selected >= 0 ? m.selected : first - 1;
    const keyMap = {
      ArrowDown: () => moveTo(sel + 1),
      ArrowUp: () => moveTo(Math.max(sel - 1, 0)),
      PageDown: () => moveTo(sel + page),
      PageUp: () => moveTo(Math.max(sel - page, 0)),
      Home: () => moveTo(0),
      End: () => { if (m.count !== undefined) moveTo(m.count - 1); },
    };
    if (keyMap[ev.key] && !ev.altKey && !ev.ctrlKey) { ev.preventDefault(); keyMap[ev.key](); return; }
    const hasKeys = (k) => (cx.win.keys || []).includes(k);
    if ((ev.key === 'ArrowRight' || ev.key === 'ArrowLeft') && m.tree) {
      const k = ev.key === 'ArrowRight' ? 'Right' : 'Left';
      if (hasKeys(k)) { ev.preventDefault(); cx.send({ type: 'key', key: k, control: m.name }); }
      return;
    }
    // Space marks a row as Enter does where the window marks rows (it names the key).
    if (ev.key === ' ' && !ev.altKey && !ev.ctrlKey && hasKeys('Space')) {
      ev.preventDefault();
      cx.send({ type: 'key', key: 'Space', control: m.name });
      return;
    }
    if ((ev.key === 'Enter' || ev.key === 'Insert' || ev.key === 'Delete') && !ev.altKey && !ev.ctrlKey) {
      ev.preventDefault();
      ev.stopPropagation();
      cx.send({ type: 'key', key: ev.key, control: m.name });
      return;
    }
    // Typing on a list goes to its locator.
    if (ev.key.length === 1 && !ev.ctrlKey && !ev.altKey && !ev.metaKey) {
      const loc = box.closest('.win-body') && box.closest('.win-body').querySelector('input[data-locator="1"]:not([disabled])');
      if (loc) {
        ev.preventDefault();
        loc.focus();
        loc.value = ev.key;
        loc.dataset.dirty = '1';
        loc.dispatchEvent(new Event('input'));
      }
    }
  });
  scroller.addEventListener('scroll', () => {
    const m = box._c;
    if (m.tree) {
      // The tree pages as it always did: near an end, half a page further.
      const first = m.first || 0;
      const page = m.pageSize || 15;
      if (box._asking) return;
      if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 4 && (m.more || (m.count !== undefined && first + (m.rows || []).length < m.count))) {
        askRows(box, first + Math.max(1, Math.floor(page / 2)));
      } else if (scroller.scrollTop <= 2 && first > 0) {
        askRows(box, Math.max(0, first - Math.max(1, Math.floor(page / 2))));
      }
      return;
    }
    if (whole(m)) return;
    if (box._quiet !== null && Math.abs(scroller.scrollTop - box._quiet) <= 1) { box._quiet = null; return; }
    box._quiet = null;
    const rowH = box._rowH || 22;
    const total = listTotal(m);
    const fit = rowsThatFit(box) || m.pageSize || 15;
    let want = Math.round(scroller.scrollTop / (rowH * (box._scale || 1)));
    want = Math.max(0, Math.min(want, Math.max(total - fit, 0)));
    if (want === (m.first || 0) && box._wanted === null) return;
    box._wanted = want;
    askRows(box, want, fit !== m.pageSize ? fit : undefined);
  });
  if (typeof ResizeObserver === 'function') {
    let pending = false;
    new ResizeObserver(() => {
      if (pending) return;
      pending = true;
      requestAnimationFrame(() => { pending = false; if (box.isConnected) fitRows(box); });
    }).observe(scroller);
  }
  return box;
}

// ---- containers ----------------------------------------------------------------------------

function group(c, ctx) {
  const f = el('fieldset', 'group');
  f.dataset.name = c.name;
  if (c.text) { const lg = el('legend'); lg.appendChild(accelText(c.text).frag); f.appendChild(lg); }
  f.appendChild(renderControls(c.children || [], ctx, !c.enabled));
  return f;
}

// All pages of a sheet are drawn in one cell, the hidden ones inert: the sheet keeps the size
// of its largest page when the user changes tabs.
function sheet(c, ctx) {
  const box = el('div', 'sheet');
  box.dataset.name = c.name;
  const tabs = (c.children || []).filter((t) => t.kind === 'tab' && t.visible);
  const others = (c.children || []).filter((t) => t.kind !== 'tab');
  const strip = el('div', 'tabs');
  strip.setAttribute('role', 'tablist');
  let active = ctx.tabMemo.get(c.name);
  if (!tabs.some((t) => t.name === active)) active = tabs.length ? tabs[0].name : null;
  const stack = el('div', 'tab-stack');
  for (const t of tabs) {
    const b = el('button', 'tab');
    b.type = 'button';
    b.setAttribute('role', 'tab');
    b.appendChild(accelText(t.text || '').frag);
    b.disabled = !t.enabled;
    if (t.name === active) { b.classList.add('active'); b.setAttribute('aria-selected', 'true'); }
    b.addEventListener('click', () => { ctx.tabMemo.set(c.name, t.name); ctx.redraw(); });
    strip.appendChild(b);
    const panel = el('div', 'tab-panel');
    panel.setAttribute('role', 'tabpanel');
    panel.appendChild(renderControls(t.children || [], ctx, !t.enabled || !c.enabled));
    if (others.length && t.name === active) panel.appendChild(renderControls(others, ctx, !c.enabled));
    if (t.name !== active) { panel.classList.add('inactive'); panel.inert = true; }
    stack.appendChild(panel);
  }
  if (!tabs.length && others.length) {
    const panel = el('div', 'tab-panel');
    panel.appendChild(renderControls(others, ctx, !c.enabled));
    stack.appendChild(panel);
  }
  box.appendChild(strip);
  box.appendChild(stack);
  return box;
}

// A report page in the print preview: the page image the server offered, at the window's
// zoom. The image of a page already shown is kept, so a redraw does not fetch it again.
function previewPage(c, ctx) {
  const box = el('div', 'preview-page');
  // The page scrolls: the keyboard reaches it (arrows and Page keys move it).
  box.tabIndex = 0;
  box.setAttribute('role', 'region');
  box.setAttribute('aria-label', 'Página del informe');
  box.dataset.name = c.name;
  const zoom = /zoom:(\d+)/.exec(String(c.layout || ''));
  const pct = zoom ? parseInt(zoom[1], 10) : 100;
  box.dataset.zoom = String(pct);
  if (/^\d+$/.test(String(c.value || ''))) {
    const src = `/api/files/${c.value}`;
    box.dataset.src = src;
    let img = ctx.images ? ctx.images.get(src) : null;
    if (!img) {
      img = document.createElement('img');
      img.src = src;
      img.decoding = 'async';
      img.draggable = false;
      if (ctx.images) { ctx.images.clear(); ctx.images.set(src, img); }
    }
    img.alt = c.text || 'Página';
    // Pages are drawn at 96 points an inch: their own width at 100 %.
    img.onload = () => { const w = img.closest('.win'); if (w) ctx.fit(w); };
    img.onerror = () => { box.classList.add('failed'); };
    if (img.complete && img.src && !img.naturalWidth) box.classList.add('failed');
    box.appendChild(img);
  } else {
    box.appendChild(el('div', 'preview-empty', c.text || 'Sin páginas'));
  }
  return box;
}

// The preview window's image control, if the window is a print preview.
export function previewOf(w) {
  return (w.controls || []).find((c) => c.kind === 'image' && String(c.layout || '').startsWith('preview')) || null;
}

// The print preview: its buttons, page number and zoom in one tool bar over the page.
export function renderPreview(controls, ctx) {
  const frag = document.createDocumentFragment();
  const bar = el('div', 'preview-toolbar');
  let page = null;
  for (const c of controls) {
    if (!c.visible) continue;
    if (c.kind === 'image' && String(c.layout || '').startsWith('preview')) { page = c; continue; }
    if (c.kind === 'button') {
      const b = button(c, ctx);
      if (['?Close'].includes(c.name)) b.classList.add('push-right');
      // The window's own zoom takes over from a fit the user chose.
      if (/zoom/i.test(c.name)) b.addEventListener('click', () => localStorage.setItem('zade-vista-ajuste', ''), true);
      bar.appendChild(b);
      if (c.name === '?ZoomIn') {
        for (const [mode, text] of [['width', 'Ajustar al ancho'], ['page', 'Página completa']]) {
          const f = el('button', 'btn preview-fit', text);
          f.type = 'button';
          f.dataset.fit = mode;
          f.setAttribute('aria-pressed', 'false');
          f.addEventListener('click', () => {
            const now = localStorage.getItem('zade-vista-ajuste') || '';
            localStorage.setItem('zade-vista-ajuste', now === mode ? '' : mode);
            const w = f.closest('.win');
            if (w) ctx.fit(w);
          });
          bar.appendChild(f);
        }
      }
    } else if (c.kind === 'entry') {
      const input = el('input', 'entry num');
      input.type = 'text';
      input.value = c.value || '';
      input.style.width = '6ch';
      input.inputMode = 'numeric';
      setCommonState(input, c);
      input.setAttribute('aria-label', c.tip || c.name);
      wireAccept(input, c, ctx, () => input.value);
      bar.appendChild(input);
    } else if (c.kind !== 'prompt') {
      const t = el('span', 'preview-text', c.text || c.value || '');
      t.dataset.name = c.name;
      bar.appendChild(t);
    }
  }
  frag.appendChild(bar);
  if (page) frag.appendChild(previewPage(page, ctx));
  return frag;
}

const renderers = {
  entry, spin, droplist: dropList, option: options, check, button, list: listControl,
  text: textArea, string: stringText, progress, group, sheet,
  tab: (c, ctx) => group(c, ctx),
  image: (c, ctx) => (String(c.layout || '').startsWith('preview') ? previewPage(c, ctx) : el('div', `image icon icon-${(c.icon || '').replace(/[^a-z0-9_-]/gi, '')}`, c.text || '')),
  prompt: (c) => { const l = el('div', 'string'); l.appendChild(accelText(c.text || '').frag); return l; },
};

// A button that belongs to the field before it: a lookup ("...") or an icon-only button
// (the calendar).
function isFieldButton(c) {
  const t = accelText(c.text || '').plain.trim();
  return t === '...' || t === '…' || (t === '' && !!c.icon);
}

function hasVisiblePrompt(c, ctx) {
  const p = c.prompt ? ctx.byName.get(c.prompt.toLowerCase()) : null;
  return !!(p && p.visible);
}

// A calendar button declared away from any field goes beside the first date field after it
// that has no calendar of its own.
function placeCalendars(controls) {
  const shown = controls.filter((c) => c.visible && c.kind !== 'prompt');
  const moves = new Map();
  shown.forEach((c, i) => {
    if (c.kind !== 'button' || !isFieldButton(c) || iconName(c.icon) !== 'calendario') return;
    const before = shown[i - 1];
    if (before && ['entry', 'droplist', 'spin'].includes(before.kind)) return;
    for (let j = i + 1; j < shown.length; j++) {
      const d = shown[j];
      if (d.kind !== 'entry' || pictureInfo(d.picture).kind !== 'd') continue;
      const next = shown[j + 1];
      if (next && next.kind === 'button' && isFieldButton(next)) continue;
      if (![...moves.values()].includes(d)) { moves.set(c, d); break; }
    }
  });
  if (!moves.size) return controls;
  const out = controls.filter((c) => !moves.has(c));
  for (const [b, d] of moves) out.splice(out.indexOf(d) + 1, 0, b);
  return out;
}

// Controls in order; buttons in a row, lists side by side. A prompt is drawn with the
// control it belongs to. A lookup button sits beside the field it fills, with the
// description the lookup brings back (an entry of its own, without prompt) and a short
// unit text ("%") after it.
export function renderControls(controls0, ctx, disabledByParent = false) {
  const frag = document.createDocumentFragment();
  const controls = placeCalendars(controls0);
  let buttonRow = null;
  let listRow = null;
  let lastField = null;   // { box, joined } of the entry or list of choices drawn last
  for (const c0 of controls) {
    const c = disabledByParent ? { ...c0, enabled: false } : c0;
    if (!c.visible) continue;
    if (c.kind === 'prompt') {
      const target = (c.layout || '').startsWith('for:') ? ctx.byName.get(c.layout.slice(4).toLowerCase()) : null;
      if (target && target.visible) continue;
    }
    if (lastField) {
      if (c.kind === 'button' && isFieldButton(c)) {
        // The window's own calendar replaces the one the client gives date fields.
        if (iconName(c.icon) === 'calendario') for (const b of lastField.box.querySelectorAll('.cal-button')) b.remove();
        lastField.box.appendChild(button(c, ctx));
        lastField.joined = true;
        continue;
      }
      if (c.kind === 'entry' && lastField.joined && !hasVisiblePrompt(c, ctx)) {
        const row = entry(c, ctx);
        for (const n of [...row.querySelector('.field-input').childNodes]) lastField.box.appendChild(n);
        continue;
      }
      if (c.kind === 'string' && (c.text || c.value || '').trim().length <= 3 && !(c.layout || '').includes('title')) {
        lastField.box.appendChild(el('span', 'unit', (c.text || c.value || '').trim()));
        continue;
      }
    }
    lastField = null;
    const r = renderers[c.kind] || renderers.string;
    if (c.kind === 'button') {
      listRow = null;
      if (!buttonRow) { buttonRow = el('div', 'button-row'); frag.appendChild(buttonRow); }
      buttonRow.appendChild(r(c, ctx));
      continue;
    }
    buttonRow = null;
    if (c.kind === 'list') {
      if (!listRow) { listRow = el('div', 'list-row'); frag.appendChild(listRow); }
      listRow.appendChild(r(c, ctx));
      continue;
    }
    listRow = null;
    const node = r(c, ctx);
    if (['entry', 'droplist', 'spin'].includes(c.kind)) lastField = { box: node.querySelector('.field-input'), joined: false };
    frag.appendChild(node);
  }
  return frag;
}

// Every control by lower-cased name, nested ones included.
export function indexControls(controls, map = new Map()) {
  for (const c of controls) {
    map.set(c.name.toLowerCase(), c);
    if (c.children) indexControls(c.children, map);
  }
  return map;
}
