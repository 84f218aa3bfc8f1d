// The client measure: time from a user's event to the painted window in the browser, for the
// savings register over a company of 5,000 and one of 100,000 plans, and the time to patch a
// window from its next model against drawing it again from nothing. Chromium (Debian's) driven
// by Playwright, against `zade serve` on SQLite companies generated once into $TMPDIR and reused.
//
//   node bench/client.mjs            (after building build/zade; installs Playwright in tests/e2e)
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const bin = process.env.ZADE_BIN || join(root, 'build', 'zade');
const e2e = join(root, 'tests', 'e2e');
if (!existsSync(join(e2e, 'node_modules', 'playwright-core'))) execFileSync('npm', ['ci', '--no-audit', '--no-fund', '--silent'], { cwd: e2e, stdio: 'inherit' });
const { chromium } = createRequire(join(e2e, 'package.json'))('playwright-core');
const password = 'medida-del-cliente';
const runs = parseInt(process.env.RUNS || '40', 10);

// About one plan per demo employee: a few more employees than the plans wanted.
function company(plans) {
  const file = join(tmpdir(), `zade-bench-client-${plans}.db`);
  if (!existsSync(file)) {
    execFileSync(bin, ['init-db', '--db', `sqlite:${file}`, '--admin-password', password], { stdio: 'ignore' });
    execFileSync(bin, ['demo', '--db', `sqlite:${file}`, '--employees', String(Math.round(plans * 1.004))], { stdio: 'ignore' });
  }
  return file;
}

function freePort() {
  return new Promise((resolve) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
}

async function serve(file) {
  const port = await freePort();
  const data = mkdtempSync(join(tmpdir(), 'zade-bench-client-data-'));
  const child = spawn(bin, ['serve', '--db', `sqlite:${file}`, '--listen', `127.0.0.1:${port}`, '--data', data], { stdio: 'ignore' });
  for (let i = 0; i < 100; i++) {
    try { await fetch(`http://127.0.0.1:${port}/api/session`); break; } catch { await new Promise((r) => setTimeout(r, 100)); }
  }
  return { url: `http://127.0.0.1:${port}`, stop: () => { child.kill(); rmSync(data, { recursive: true, force: true }); } };
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

async function measure(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  const page = await context.newPage();
  await page.goto(url);
  await page.getByLabel('Usuario').fill('admin');
  await page.getByLabel('Clave').fill(password);
  await page.getByRole('button', { name: 'Ingresar' }).click();
  await page.locator('.win[data-procedure="XKHEM:TREEAPP"]').waitFor();
  await page.evaluate(() => window.zadeDesktop.windows.find((w) => w.procedure === 'XKHEM:TREEAPP'));
  const tree = page.locator('.win[data-procedure="XKHEM:TREEAPP"]');
  await tree.getByRole('button', { name: 'Expandir Todo' }).click();
  await page.waitForFunction(() => document.querySelectorAll('.list.tree tbody tr').length > 20);
  await tree.locator('.list.tree tbody tr', { hasText: 'Registro de Ahorro' }).first().dblclick();
  await page.waitForFunction(() => / de \d/.test(document.querySelector('.win[data-procedure="TNHE:BRWAHE"] .list-foot')?.textContent || ''));
  await page.locator('.win[data-procedure="TNHE:BRWAHE"] .list').focus();
  return page.evaluate(async (n) => {
    const list = document.querySelector('.win[data-procedure="TNHE:BRWAHE"] .list');
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    // A step that does not come within ten seconds is a fault of the client, not a measure.
    const until = async (test, what) => {
      const t0 = performance.now();
      while (!test()) {
        if (performance.now() - t0 > 10000) throw new Error(`sin respuesta: ${what}`);
        await frame();
      }
      await frame();
    };
    const sel = () => list.querySelector('tr.sel')?.dataset.row;
    const out = { select: [], jump: [], patch: [], rebuild: [] };
    // An arrow key on the list: the next row selected and painted.
    for (let i = 0; i < n; i++) {
      const before = sel();
      const t0 = performance.now();
      list.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }));
      await until(() => sel() !== before, `flecha ${i}`);
      out.select.push(performance.now() - t0);
    }
    // The scroll bar dragged somewhere else in the list: those rows painted.
    const sc = list.querySelector('.list-scroll');
    for (let i = 0; i < n; i++) {
      const top = Math.floor(((i * 7919) % 97) / 97 * (sc.scrollHeight - sc.clientHeight));
      const t0 = performance.now();
      sc.scrollTop = top;
      await until(() => { const r = list.querySelector('tbody tr'); return r && Math.abs(Number(r.dataset.row) - Math.round(top / (list._rowH || 22) / (list._scale || 1))) <= 2; }, `salto ${i} a ${top}`);
      out.jump.push(performance.now() - t0);
    }
    // The same change to the window patched, and the window drawn from nothing.
    const view = window.zadeDesktop;
    const base = JSON.parse(JSON.stringify(view.windows));
    const reg = base.findIndex((w) => w.procedure === 'TNHE:BRWAHE');
    const listOf = (w) => { const find = (cs) => { for (const c of cs) { if (c.kind === 'list') return c; const k = c.children && find(c.children); if (k) return k; } return null; }; return find(w.controls); };
    for (let i = 0; i < n; i++) {
      const ws = JSON.parse(JSON.stringify(base));
      const l = listOf(ws[reg]);
      l.selected = l.first + (i % l.rows.length);
      ws[reg].revision = 1e9 + i;
      ws[reg].status = `medida ${i}`;
      let t0 = performance.now();
      view.update(ws);
      void document.body.offsetHeight;
      out.patch.push(performance.now() - t0);
      t0 = performance.now();
      view.rebuildAll();
      void document.body.offsetHeight;
      out.rebuild.push(performance.now() - t0);
    }
    return out;
  }, runs);
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
  chromiumSandbox: !(process.getuid && process.getuid() === 0), args: ['--disable-gpu'],
});
const results = {};
for (const plans of [5000, 100000]) {
  const s = await serve(company(plans));
  try { results[plans] = await measure(browser, s.url); } finally { s.stop(); }
}
await browser.close();
const f = (x) => `${x.toFixed(1)} ms`;
console.log('| medida (mediana de ' + runs + ') | 5.000 ahorros | 100.000 ahorros | razón |');
console.log('|---|---|---|---|');
for (const k of ['select', 'jump', 'patch', 'rebuild']) {
  const a = median(results[5000][k]);
  const b = median(results[100000][k]);
  console.log(`| ${k} | ${f(a)} | ${f(b)} | ${(b / a).toFixed(2)} |`);
}
for (const plans of [5000, 100000]) {
  const r = results[plans];
  console.log(`rebuild / patch, ${plans}: ${(median(r.rebuild) / median(r.patch)).toFixed(2)}`);
}
