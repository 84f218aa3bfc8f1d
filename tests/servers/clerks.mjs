// Clerks at work on two ZADE servers behind nginx, through the HTTP API the browser uses
// (docs/api.md): each clerk is a browser of its own (its cookies, its session, its server) that
// opens windows and sends the same events the browser client sends. scripts/test-servers.sh runs
// it and checks the database afterwards.
//
//   node tests/servers/clerks.mjs insert BASE CLERKS PLANS EMPLOYEES OUT.json
//       CLERKS clerks at once insert PLANS plans in all through the register's form, on the
//       employees named in the file EMPLOYEES (one code a line); plan i gets the instalment
//       KEY + i, so each saved plan can be told apart in the database.
//   node tests/servers/clerks.mjs refund BASE FROM TO BANK BRANCH ACCOUNT OUTDIR
//       two clerks, on different servers, press "Generar" on the same account at the same time;
//       each bank file offered to them is downloaded into OUTDIR.
//   node tests/servers/clerks.mjs saving BASE CLERKS EMPLOYEES OUT.json
//       CLERKS clerks save plans until their server is gone or the file OUT.json.stop appears;
//       then every clerk makes one more call and says what its server answered.
// Prints one JSON object on stdout (also written to OUT.json where given); exits 1 on a fault.
import { existsSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';

const password = process.env.ZADE_PASSWORD || 'clave-admin';
const KEY = 1000000;

class Refused extends Error {
  constructor(what, status, body) {
    const text = Buffer.isBuffer(body) ? body.toString('utf8').replace(/<[^>]*>|\s+/g, ' ').trim() : JSON.stringify(body);
    super(`${what}: ${status} ${text.slice(0, 200)}`);
    this.status = status;
    this.body = body;
  }
}

class Clerk {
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

  async signIn() {
    const r = await this.call('POST', '/api/session', { user: 'admin', password });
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

const find = (desktop, procedure) => desktop.windows.find((w) => w.procedure === procedure);
const dialogOf = (desktop) => desktop.windows.find((w) => w.dialog)?.dialog;

// One plan through the register's form, as a clerk types it; throws when the server refuses it.
async function insertPlan(clerk, register, employee, instalment) {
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

// Clerks signed in through nginx until both servers have some (new browsers alternate).
async function signInSpread(base, n) {
  const clerks = [];
  for (let i = 0; i < n; i++) {
    const c = new Clerk(base);
    await c.signIn();
    clerks.push(c);
  }
  return clerks;
}

function employees(file) {
  return readFileSync(file, 'utf8').split('\n').map((s) => s.trim()).filter(Boolean);
}

async function insert([base, n, plans, file, out]) {
  const codes = employees(file);
  const clerks = await signInSpread(base, Number(n));
  let next = 0;
  const errors = [];
  const saved = {};
  const t0 = performance.now();
  await Promise.all(clerks.map(async (c) => {
    const register = await c.start('TNHE:BRWAHE');
    saved[c.node] = saved[c.node] || 0;
    for (let i = next++; i < Number(plans); i = next++) {
      try {
        await insertPlan(c, register, codes[i % codes.length], KEY + i);
        saved[c.node]++;
      } catch (e) {
        errors.push(`ahorro ${i} (servidor ${c.node}): ${e.message}`);
        if (errors.length > 20) return;
      }
    }
  }));
  const result = { saved, errors, seconds: (performance.now() - t0) / 1000, nodes: clerks.map((c) => c.node) };
  await Promise.all(clerks.map((c) => c.call('DELETE', '/api/session')));
  return result;
}

// Both clerks' windows filled in the same way; then "Generar" pressed on both at once.
async function refund([base, from, to, bank, branch, account, outDir]) {
  mkdirSync(outDir, { recursive: true });
  const clerks = [];
  while (clerks.length < 2) {
    const c = new Clerk(base);
    await c.signIn();
    if (clerks.every((o) => o.node !== c.node)) clerks.push(c);
    else await c.call('DELETE', '/api/session');
  }
  const windows = [];
  for (const [k, c] of clerks.entries()) {
    const w = await c.start('ZADE:GENTESODEV');
    for (const [control, value] of [['?GLO:F_I', from], ['?GLO:F_F', to], ['?loc:banco_cp', bank],
      ['?loc:sucursal_cp', branch], ['?loc:cta_bco_cp', account], ['?glo:arhTmp', `banco-${k + 1}.txt`]]) {
      const d = await c.event(w, { type: 'accepted', control, value });
      if (dialogOf(d)) throw new Error(`${control}: ${dialogOf(d).text}`);
    }
    windows.push(w);
  }
  const runs = await Promise.all(clerks.map(async (c, k) => {
    let d = await c.event(windows[k], { type: 'accepted', control: '?Button4' });
    const dialogs = [];
    // A run that finds movements of these days already asks whether to delete them: a clerk
    // who sees another's run there does not.
    for (let box = dialogOf(d); box; box = dialogOf(d)) {
      dialogs.push(box.text);
      const w = d.windows.find((x) => x.dialog);
      d = await c.event(w, { type: 'answer', button: box.buttons.includes('no') ? 'no' : box.default });
    }
    const summary = find(d, 'ZADE:GENTESODEV').controls.find((x) => x.name === '?Resumen')?.text || '';
    const files = [];
    for (const o of d.offers.filter((x) => x.kind === 'download' && x.name === `banco-${k + 1}.txt`)) {
      const r = await c.call('GET', o.url);
      if (r.status !== 200) throw new Refused(`descarga ${o.name}`, r.status, r.data);
      const path = join(outDir, `servidor${c.node}-${o.name}`);
      writeFileSync(path, r.data);
      files.push(path);
    }
    return { node: c.node, summary, dialogs, files };
  }));
  await Promise.all(clerks.map((c) => c.call('DELETE', '/api/session')));
  return { runs, errors: [] };
}

// Clerks save plans until told to stop; a clerk whose server died stops at its first refused call.
async function saving([base, n, file, out]) {
  const codes = employees(file);
  const clerks = await signInSpread(base, Number(n));
  let next = 0;
  const stop = `${out}.stop`;
  const saved = {}, stopped = {};
  await Promise.all(clerks.map(async (c, k) => {
    const node = c.node;
    const register = await c.start('TNHE:BRWAHE');
    saved[k] = 0;
    while (!existsSync(stop)) {
      const i = next++;
      try {
        await insertPlan(c, register, codes[i % codes.length], KEY + 500000 + i);
        saved[k]++;
      } catch (e) {
        stopped[k] = `${e.message}`;
        break;
      }
    }
    // The clerk's next action, through nginx, after the other server is gone.
    const r = await c.call('GET', '/api/desktop');
    stopped[k] = { node, status: r.status, error: r.data?.error || '', during: stopped[k] || '' };
  }));
  return { saved, after: stopped, errors: [] };
}

const [mode, ...args] = process.argv.slice(2);
const run = { insert, refund, saving }[mode];
if (!run) {
  console.error('uso: clerks.mjs insert|refund|saving ...');
  process.exit(2);
}
try {
  const result = await run(args);
  const out = mode === 'refund' ? join(args[6], 'result.json') : args[args.length - 1];
  writeFileSync(out, JSON.stringify(result));
  console.log(JSON.stringify(result));
  process.exit(result.errors.length ? 1 : 0);
} catch (e) {
  console.error(e.stack || String(e));
  process.exit(1);
}
