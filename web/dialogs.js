// Message boxes (over the window that asks) and the calendar of date entries.

const LABELS = {
  ok: 'Aceptar', cancel: 'Cancelar', yes: 'Sí', no: 'No', abort: 'Anular', retry: 'Reintentar', ignore: 'Ignorar',
};
const ICONS = { information: 'i', exclamation: '!', question: '?', hand: '×' };

function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined && text !== null) e.textContent = text;
  return e;
}

// "|" starts a new line, as do the line breaks of the text.
function lines(text) { return String(text || '').split(/\r\n|\n|\r|\|/); }

export function renderDialog(d, send) {
  const overlay = el('div', 'dialog-overlay');
  const box = el('div', 'dialog');
  box.setAttribute('role', 'alertdialog');
  box.setAttribute('aria-modal', 'true');
  const title = el('div', 'dialog-title', d.caption || 'ZADE');
  box.appendChild(title);
  const body = el('div', 'dialog-body');
  if (d.icon) body.appendChild(el('div', `dialog-icon icon-${d.icon}`, ICONS[d.icon] || ''));
  const text = el('div', 'dialog-text');
  for (const l of lines(d.text)) text.appendChild(el('p', '', l || '\u00a0'));
  body.appendChild(text);
  box.appendChild(body);
  const bar = el('div', 'dialog-buttons');
  let defaultButton = null;
  for (const b of d.buttons || []) {
    const btn = el('button', 'btn', LABELS[b] || b);
    btn.type = 'button';
    btn.dataset.button = b;
    if (b === d.default) { btn.classList.add('primary'); defaultButton = btn; }
    btn.addEventListener('click', () => send({ type: 'answer', button: b }));
    bar.appendChild(btn);
  }
  box.appendChild(bar);
  overlay.appendChild(box);
  overlay.addEventListener('keydown', (ev) => {
    if (ev.key === 'Escape') {
      const esc = ['cancel', 'no', 'abort'].find((b) => (d.buttons || []).includes(b));
      if (esc) { ev.preventDefault(); send({ type: 'answer', button: esc }); }
    }
    const key = ev.key.toLowerCase();
    if (ev.key.length === 1 && !ev.ctrlKey && !ev.metaKey) {
      const hit = (d.buttons || []).find((b) => (LABELS[b] || b).toLowerCase().startsWith(key));
      if (hit) { ev.preventDefault(); send({ type: 'answer', button: hit }); }
    }
  });
  return { overlay, defaultButton: defaultButton || bar.querySelector('button') };
}

// ---- calendar --------------------------------------------------------------------------------

const MONTHS = ['Enero', 'Febrero', 'Marzo', 'Abril', 'Mayo', 'Junio', 'Julio', 'Agosto', 'Septiembre', 'Octubre',
  'Noviembre', 'Diciembre'];
const DAYS = ['Lu', 'Ma', 'Mi', 'Ju', 'Vi', 'Sá', 'Do'];

function parseDate(text) {
  const m = /^\s*(\d{1,2})\D(\d{1,2})\D(\d{2,4})\s*$/.exec(text || '');
  if (!m) return null;
  let y = parseInt(m[3], 10);
  if (y < 100) y += 2000;
  const d = new Date(y, parseInt(m[2], 10) - 1, parseInt(m[1], 10));
  return isNaN(d) ? null : d;
}

function pad(n) { return String(n).padStart(2, '0'); }

let openOne = null;

export function openCalendar(input, sep, done) {
  if (openOne) openOne.remove();
  let shown = parseDate(input.value) || new Date();
  let month = new Date(shown.getFullYear(), shown.getMonth(), 1);
  const pop = el('div', 'calendar');
  pop.setAttribute('role', 'dialog');
  pop.setAttribute('aria-label', 'Calendario');
  const close = () => { pop.remove(); openOne = null; document.removeEventListener('mousedown', outside, true); };
  const outside = (ev) => { if (!pop.contains(ev.target)) close(); };
  const pick = (d) => {
    input.value = `${pad(d.getDate())}${sep}${pad(d.getMonth() + 1)}${sep}${d.getFullYear()}`;
    close();
    input.focus();
    done();
  };
  const draw = () => {
    pop.textContent = '';
    const head = el('div', 'cal-head');
    const prev = el('button', 'cal-nav', '‹');
    prev.type = 'button';
    prev.title = 'Mes anterior';
    prev.addEventListener('click', () => { month = new Date(month.getFullYear(), month.getMonth() - 1, 1); draw(); });
    const next = el('button', 'cal-nav', '›');
    next.type = 'button';
    next.title = 'Mes siguiente';
    next.addEventListener('click', () => { month = new Date(month.getFullYear(), month.getMonth() + 1, 1); draw(); });
    head.append(prev, el('span', 'cal-title', `${MONTHS[month.getMonth()]} ${month.getFullYear()}`), next);
    pop.appendChild(head);
    const grid = el('div', 'cal-grid');
    for (const d of DAYS) grid.appendChild(el('span', 'cal-day-name', d));
    const offset = (month.getDay() + 6) % 7;
    for (let i = 0; i < offset; i++) grid.appendChild(el('span'));
    const days = new Date(month.getFullYear(), month.getMonth() + 1, 0).getDate();
    const today = new Date();
    for (let d = 1; d <= days; d++) {
      const date = new Date(month.getFullYear(), month.getMonth(), d);
      const b = el('button', 'cal-day', String(d));
      b.type = 'button';
      if (date.toDateString() === shown.toDateString()) b.classList.add('chosen');
      if (date.toDateString() === today.toDateString()) b.classList.add('today');
      b.addEventListener('click', () => pick(date));
      grid.appendChild(b);
    }
    pop.appendChild(grid);
    const foot = el('div', 'cal-foot');
    const t = el('button', 'btn', 'Hoy');
    t.type = 'button';
    t.addEventListener('click', () => pick(new Date()));
    const c = el('button', 'btn', 'Cancelar');
    c.type = 'button';
    c.addEventListener('click', close);
    foot.append(t, c);
    pop.appendChild(foot);
  };
  draw();
  pop.addEventListener('keydown', (ev) => { if (ev.key === 'Escape') { ev.stopPropagation(); close(); input.focus(); } });
  document.body.appendChild(pop);
  const r = input.getBoundingClientRect();
  pop.style.left = `${Math.min(r.left, window.innerWidth - 260)}px`;
  pop.style.top = `${Math.min(r.bottom + 4, window.innerHeight - 280)}px`;
  openOne = pop;
  setTimeout(() => document.addEventListener('mousedown', outside, true), 0);
  const chosen = pop.querySelector('.cal-day.chosen') || pop.querySelector('.cal-day');
  if (chosen) chosen.focus();
}
