// One clerk at the browser's HTTP API (docs/api.md): its cookies, its session and the events the
// browser client sends, with the walks through the register's form and the refund run that the
// server scripts share (clerks.mjs behind nginx, metrics.mjs beside a monitoring server).
const password = process.env.ZADE_PASSWORD || 'clave-admin';

export class Refused extends Error {
  constructor(what, status, body) {
    const text = Buffer.isBuffer(body) ? body.toString('utf8').replace(/<[^>]*>|\s+/g, ' ').trim() : JSON.stringify(body);
    super(`${what}: ${status} ${text.slice(0, 200)}`);
    this.status = status;
    this.body = body;
  }
}

export class Clerk {
  constructor(base) {
    this.base = base;
    this.cookies = new Map();
    this.csrf = '';
  }

  get node() { return this.cookies.get('zade_nodo') || ''; }

  async call(method, path, body) {
    const headers = { Cookie: [...this.cookies].map(([k, v]) => `${k}=${v}`).join('; ') };
    if (method !== 'GET') headers['X-CSRF-Token'] = this.csrf;
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    const res = await fetch(this.base + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    for (const c of res.headers.getSetCookie()) {
      const pair = c.split(';')[0];
      const eq = pair.indexOf('=');
      if (eq > 0 && eq + 1 < pair.length) this.cookies.set(pair.slice(0, eq), pair.slice(eq + 1));
    }
    const type = res.headers.get('content-type') || '';
    const data = type.includes('json') ? await res.json() : Buffer.from(await res.arrayBuffer());
    return { status: res.status, data };
  }

  async signIn(user = 'admin', secret = password) {
    const r = await this.call('POST', '/api/session', { user, password: secret });
    if (r.status !== 200) throw new Refused('ingreso', r.status, r.data);
    this.csrf = r.data.csrf;
  }

  async desktop() {
    const r = await this.call('GET', '/api/desktop');
    if (r.status !== 200) throw new Refused('escritorio', r.status, r.data);
    return r.data;
  }

  // The desktop once the window asked for (or none) is idle: a thread still starting or working
  // is waited for as the browser's long poll would.
  async settled(test, what) {
    for (let i = 0; i < 3000; i++) {
      const d = await this.desktop();
      const w = d.windows.find(test);
      if (w && !w.busy) return { desktop: d, window: w };
      await new Promise((r) => setTimeout(r, 10));
    }
    throw new Error(`sin respuesta: ${what}`);
  }

  // The desktop once the thread of a window that answered "still working" waits again.
  async threadIdle(win) {
    for (let i = 0; i < 3000; i++) {
      const d = await this.desktop();
      const mine = d.windows.filter((w) => w.thread === win.thread);
      if (!mine.some((w) => w.busy)) return d;
      await new Promise((r) => setTimeout(r, 10));
    }
    throw new Error(`sin respuesta: ${win.procedure}`);
  }

  async start(procedure) {
    const r = await this.call('POST', '/api/procedures', { name: procedure });
    if (r.status !== 202) throw new Refused(`iniciar ${procedure}`, r.status, r.data);
    return (await this.settled((w) => w.procedure === procedure && !w.blocked, procedure)).window;
  }

  // One event; the answer is the desktop once the window's thread waits again.
  async event(win, event) {
    const t0 = performance.now();
    const r = await this.call('POST', `/api/windows/${win.id}/events`, event);
    const ms = performance.now() - t0;
    if (ms > 1000) console.error(`${new Date().toISOString()} ${ms.toFixed(0)} ms: ${win.procedure} ${event.type} ${event.control || ''} -> ${r.status} (servidor ${this.node})`);
    if (r.status === 202) return this.threadIdle(win);
    if (r.status !== 200) throw new Refused(`${event.type} ${event.control || event.button || ''}`, r.status, r.data);
    return r.data;
  }
}

export const find = (desktop, procedure) => desktop.windows.find((w) => w.procedure === procedure);
export const dialogOf = (desktop) => desktop.windows.find((w) => w.dialog)?.dialog;

// One plan through the register's form, as a clerk types it; throws when the server refuses it.
export async function insertPlan(clerk, register, employee, instalment) {
  let d = await clerk.event(register, { type: 'accepted', control: '?Insert' });
  const form = find(d, 'TNHE:FRMAHE');
  if (!form) throw new Error(`el formulario del ahorro no abrió: ${JSON.stringify(d.windows.map((w) => [w.procedure, w.busy, w.blocked]))}`);
  for (const [control, value] of [['?AHE:EMPLEADO', employee], ['?AHE:CLASE_AHE', 'A1'], ['?AHE:VR_CUOTA', String(instalment)]]) {
    d = await clerk.event(form, { type: 'accepted', control, value });
    const box = dialogOf(d);
    if (box) throw new Error(`${control}: ${box.text}`);
  }
  d = await clerk.event(form, { type: 'accepted', control: '?OK' });
  const box = dialogOf(d);
  if (box) throw new Error(`Aceptar: ${box.text}`);
  if (find(d, 'TNHE:FRMAHE')) throw new Error('el formulario siguió abierto tras Aceptar');
}

// The refund run's window opened and filled in for one account and days ("dd.mm.aaaa").
export async function refundWindow(clerk, from, to, bank, branch, account, fileName) {
  const w = await clerk.start('ZADE:GENTESODEV');
  for (const [control, value] of [['?GLO:F_I', from], ['?GLO:F_F', to], ['?loc:banco_cp', bank],
    ['?loc:sucursal_cp', branch], ['?loc:cta_bco_cp', account], ['?glo:arhTmp', fileName]]) {
    const d = await clerk.event(w, { type: 'accepted', control, value });
    if (dialogOf(d)) throw new Error(`${control}: ${dialogOf(d).text}`);
  }
  return w;
}

// "Generar" pressed and its questions answered: the desktop after the run, its summary and the
// texts of the messages it showed.
export async function generate(clerk, window) {
  let d = await clerk.event(window, { type: 'accepted', control: '?Button4' });
  const dialogs = [];
  // The run first asks to confirm what it will pay: the clerk does. A run that finds movements
  // of these days already asks whether to delete them: a clerk who sees another's run there
  // does not.
  for (let box = dialogOf(d); box; box = dialogOf(d)) {
    dialogs.push(box.text);
    const w = d.windows.find((x) => x.dialog);
    const confirm = box.caption === 'Devoluciones a Tesoreria' && box.buttons.includes('yes');
    d = await clerk.event(w, { type: 'answer', button: confirm ? 'yes' : box.buttons.includes('no') ? 'no' : box.default });
  }
  const summary = find(d, 'ZADE:GENTESODEV').controls.find((x) => x.name === '?Resumen')?.text || '';
  return { d, summary, dialogs };
}
