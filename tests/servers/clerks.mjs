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
import { Clerk, Refused, insertPlan, refundWindow, generate } from './clerk.mjs';

const KEY = 1000000;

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
  for (const [k, c] of clerks.entries()) windows.push(await refundWindow(c, from, to, bank, branch, account, `banco-${k + 1}.txt`));
  const runs = await Promise.all(clerks.map(async (c, k) => {
    const { d, summary, dialogs } = await generate(c, windows[k]);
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
