// The browser client as a desktop to work in all day, on a company of some five thousand
// plans served by a server of this test's own: lists that page through the database with the
// wheel, sorting backwards, windows resized and remembered, Ctrl+F6, Tab and Escape, the caret
// kept through an update from the server, and the connection notice across a restart.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { mkdtemp } from 'node:fs/promises';
import { launch, win, control, openMenuItem } from './helpers.mjs';

const bin = process.env.ZADE_BIN;
const db = process.env.ZADE_BIG_DB;
const password = process.env.ZADE_DEMO_PASSWORD;
let browser;
let server = null;
let port = 0;
let dataDir = '';

function freePort() {
  return new Promise((resolve) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
}

async function startServer() {
  server = spawn(bin, ['serve', '--db', db, '--listen', `127.0.0.1:${port}`, '--data', dataDir], { stdio: 'ignore' });
  for (let i = 0; i < 100; i++) {
    try { const r = await fetch(`http://127.0.0.1:${port}/api/session`); if (r.status) return; } catch { /* not yet */ }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('el servidor de la prueba no arrancó');
}

async function stopServer(signal = 'SIGTERM') {
  if (!server) return;
  const s = server;
  server = null;
  const done = new Promise((r) => s.once('exit', r));
  s.kill(signal);
  await done;
}

before(async () => {
  browser = await launch();
  port = await freePort();
  dataDir = await mkdtemp(`${process.env.ZADE_WORK || '/tmp'}/cliente-`);
  await startServer();
});
after(async () => { await stopServer(); if (browser) await browser.close(); });

async function signIn(page) {
  await page.getByLabel('Usuario').fill('admin');
  await page.getByLabel('Clave').fill(password);
  await page.getByRole('button', { name: 'Ingresar' }).click();
  await win(page, 'XKHEM:TREEAPP').waitFor();
}

async function desktop(viewport = { width: 1366, height: 768 }) {
  const context = await browser.newContext({ viewport, locale: 'es-CO' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`http://127.0.0.1:${port}`);
  await signIn(page);
  return { context, page, errors };
}

const foot = (w) => w.locator('.list-foot');

async function openRegister(page) {
  await openMenuItem(page, 'Registro de Ahorro');
  const register = win(page, 'TNHE:BRWAHE');
  await register.locator('.list tbody tr').first().waitFor();
  // The total is counted while the window waits.
  await page.waitForFunction(() => /^\d[\d,]* de \d,\d{3}$/.test(
    document.querySelector('.win[data-procedure="TNHE:BRWAHE"] .list-foot')?.textContent || ''));
  return register;
}

test('la lista del registro baja con la rueda hasta el último ahorro, muestra posición y total, y ordena al revés', async () => {
  const { context, page, errors } = await desktop();
  const register = await openRegister(page);
  const total = parseInt((await foot(register).textContent()).split(' de ')[1].replace(/,/g, ''), 10);
  // Some five thousand plans: how many the demo makes of 5,020 employees depends on the day.
  assert.ok(total >= 4500, String(total));
  assert.equal(await foot(register).textContent(), `1 de ${total.toLocaleString('en-US')}`);
  // The list fills the window's height: more rows than the server's first page of fifteen.
  await page.waitForFunction(() => document.querySelectorAll('.win[data-procedure="TNHE:BRWAHE"] .list tbody tr').length > 15);
  const shown = await register.locator('.list tbody tr').count();
  const box = await register.locator('.list-scroll').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  for (let i = 0; i < 40; i++) {
    await page.mouse.wheel(0, 4000);
    const last = await register.locator('.list tbody tr').last().getAttribute('data-row');
    if (Number(last) === total - 1) break;
    await page.waitForTimeout(50);
  }
  await page.waitForFunction((n) => document.querySelector('.win[data-procedure="TNHE:BRWAHE"] .list tbody tr:last-child')?.dataset.row === String(n - 1), total);
  assert.equal(await register.locator('.list tbody tr').count(), shown);
  // The last row, chosen by clicking it: its position in the footer.
  await register.locator('.list tbody tr').last().click();
  await page.waitForFunction((t) => document.querySelector('.win[data-procedure="TNHE:BRWAHE"] .list-foot')?.textContent === t,
    `${total.toLocaleString('en-US')} de ${total.toLocaleString('en-US')}`);
  // And back up with the wheel.
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, -1e7);
  await page.waitForFunction(() => document.querySelector('.win[data-procedure="TNHE:BRWAHE"] .list tbody tr')?.dataset.row === '0');

  // The sorted column shows its arrow; a second click sorts it backwards.
  const heading = register.locator('.list thead th', { hasText: 'Numero del Ahorro' });
  await heading.click();
  await register.locator('.list thead th[aria-sort="ascending"]', { hasText: 'Numero del Ahorro' }).waitFor();
  const up = await register.locator('.list tbody tr').first().locator('td').allTextContents();
  await heading.click();
  await register.locator('.list thead th[aria-sort="descending"]', { hasText: 'Numero del Ahorro' }).waitFor();
  await page.waitForFunction((before) => {
    const cells = [...document.querySelectorAll('.win[data-procedure="TNHE:BRWAHE"] .list tbody tr:first-child td')].map((t) => t.textContent);
    return cells.join('|') !== before;
  }, up.join('|'));
  const down = await register.locator('.list tbody tr').first().locator('td').allTextContents();
  const col = (await register.locator('.list thead tr:last-child th').allTextContents()).findIndex((h) => h.startsWith('Numero del Ahorro'));
  assert.ok(down[col] > up[col], `${down[col]} > ${up[col]}`);
  assert.deepEqual(errors, []);
  await context.close();
});

// What the page holds after answers that carried only what changed is what the server has:
// the whole desktop asked for afresh reads the same, window by window.
async function matchesServer(page) {
  return page.evaluate(async () => {
    const canonical = (x) => JSON.stringify(x, (k, v) => (v && typeof v === 'object' && !Array.isArray(v)
      ? Object.fromEntries(Object.keys(v).sort().map((key) => [key, v[key]])) : v));
    for (let i = 0; i < 30; i++) {
      await window.zadeEventsAnswered();
      const full = await (await fetch('/api/desktop', { headers: { Accept: 'application/json' } })).json();
      const held = new Map(window.zadeDesktop.windows.map((w) => [w.id, canonical(w)]));
      if (full.windows.length === held.size && full.windows.every((w) => held.get(w.id) === canonical(w))) return true;
      await new Promise((r) => setTimeout(r, 100));
    }
    return false;
  });
}

test('las respuestas traen solo lo que cambió, y la página queda como el escritorio del servidor', async () => {
  const { context, page, errors } = await desktop();
  const register = await openRegister(page);
  const answers = [];
  page.on('response', async (r) => {
    if (/\/api\/windows\/\d+\/events/.test(r.url()) && r.status() === 200) answers.push(await r.json());
  });
  // A row chosen: the tree unchanged, the register with its list and the locator that follows it.
  await register.locator('.list tbody tr').nth(2).click();
  await page.waitForFunction(() => document.querySelector('.win[data-procedure="TNHE:BRWAHE"] .list-foot')?.textContent.startsWith('3 de'));
  await page.evaluate(() => window.zadeEventsAnswered());
  const click = answers.at(-1);
  const treeId = await page.evaluate(() => window.zadeDesktop.windows.find((w) => w.procedure === 'XKHEM:TREEAPP').id);
  const tree = click.windows.find((w) => w.id === treeId);
  assert.ok(tree && tree.same && !tree.controls, JSON.stringify(tree));
  const reg = click.windows.find((w) => w.procedure === 'TNHE:BRWAHE');
  assert.ok(reg && reg.delta, JSON.stringify(reg).slice(0, 300));
  assert.deepEqual(reg.changed.map((c) => c.name).sort(), ['?AHE:EMPLEADO', '?List']);
  assert.ok(await matchesServer(page), 'la página no quedó como el escritorio del servidor');
  // An employee typed in the locator inside its tab: the nested control laid in its place.
  const locator = control(register, '?AHE:EMPLEADO');
  const code = (await register.locator('.list tbody tr').nth(5).locator('td').first().textContent()).trim();
  await locator.fill(code);
  await locator.press('Enter');
  await page.evaluate(() => window.zadeEventsAnswered());
  assert.ok(answers.at(-1).windows.some((w) => w.delta && w.changed.some((c) => c.name === '?AHE:EMPLEADO')));
  assert.ok(await matchesServer(page), 'la página no quedó como el escritorio del servidor');
  assert.deepEqual(errors, []);
  await context.close();
});

test('Ctrl+F6 cambia de ventana, Tab no sale de la de arriba y Escape sale, cancela o cierra', async () => {
  const { context, page, errors } = await desktop({ width: 1920, height: 1080 });
  const register = await openRegister(page);
  await openMenuItem(page, 'Clases de Ahorros');
  const classes = win(page, 'TNHE:BRWCHE');
  await classes.locator('.list tbody tr').first().waitFor();
  // The new window has the cursor.
  await page.waitForFunction(() => document.activeElement?.closest('.win')?.dataset.procedure === 'TNHE:BRWCHE');
  const activeWindow = () => page.evaluate(() => document.activeElement?.closest('.win')?.dataset.procedure || '');
  for (let i = 0; i < 30; i++) {
    await page.keyboard.press('Tab');
    assert.equal(await activeWindow(), 'TNHE:BRWCHE');
  }
  await page.keyboard.press('Shift+Tab');
  assert.equal(await activeWindow(), 'TNHE:BRWCHE');
  await page.keyboard.press('Control+F6');
  await page.locator('.win.active[data-procedure="XKHEM:TREEAPP"]').waitFor();
  assert.equal(await activeWindow(), 'XKHEM:TREEAPP');
  await page.keyboard.press('Control+F6');
  await page.locator('.win.active[data-procedure="TNHE:BRWAHE"]').waitFor();
  assert.equal(await activeWindow(), 'TNHE:BRWAHE');
  await page.keyboard.press('Control+Shift+F6');
  await page.locator('.win.active[data-procedure="XKHEM:TREEAPP"]').waitFor();
  await page.keyboard.press('Control+Shift+F6');
  await page.locator('.win.active[data-procedure="TNHE:BRWCHE"]').waitFor();

  // Escape in a list is "Salir".
  await page.keyboard.press('Escape');
  await classes.waitFor({ state: 'detached' });
  // In a form it is "Cancelar": the register's form for a new plan closes and the list stays.
  await page.keyboard.press('Control+Shift+F6');
  await page.locator('.win.active[data-procedure="TNHE:BRWAHE"]').waitFor();
  await register.getByRole('button', { name: 'Insertar' }).click();
  const form = win(page, 'TNHE:FRMAHE');
  await form.waitFor();
  await page.waitForFunction(() => document.activeElement?.closest('.win')?.dataset.procedure === 'TNHE:FRMAHE');
  await page.keyboard.press('Escape');
  await form.waitFor({ state: 'detached' });
  await page.waitForFunction(() => document.activeElement?.closest('.win')?.dataset.procedure === 'TNHE:BRWAHE');
  assert.deepEqual(errors, []);
  await context.close();
});

test('una ventana agrandada guarda su tamaño al cambiar su contenido y al abrirse de nuevo; el cursor sigue donde se escribía', async () => {
  const { context, page, errors } = await desktop();
  let register = await openRegister(page);
  const before = await register.boundingBox();
  // The window's corner, dragged 120 px to the left and 60 up.
  await page.mouse.move(before.x + before.width - 3, before.y + before.height - 3);
  await page.mouse.down();
  await page.mouse.move(before.x + before.width - 123, before.y + before.height - 63, { steps: 5 });
  await page.mouse.up();
  const resized = await register.boundingBox();
  assert.ok(Math.abs(resized.width - (before.width - 120)) <= 4, `${resized.width}`);
  // Its content changes (the list locates another employee, fewer rows fit): the size stays.
  const locator = control(register, '?AHE:EMPLEADO');
  await locator.fill('10003000');
  await locator.press('Enter');
  await page.waitForFunction(() => (document.querySelector('.win[data-procedure="TNHE:BRWAHE"] .list tbody tr.sel td')?.textContent || '').startsWith('1000300'));
  const after = await register.boundingBox();
  assert.equal(Math.round(after.width), Math.round(resized.width));
  assert.equal(Math.round(after.height), Math.round(resized.height));

  // Typing in the locator while the server redraws the window (the wheel pages the list):
  // the entry stays the same, with the text typed and the caret where it was.
  await locator.click();
  await locator.fill('');
  await page.keyboard.type('1234');
  await page.evaluate(() => {
    const e = document.querySelector('.win[data-procedure="TNHE:BRWAHE"] [data-name="?AHE:EMPLEADO"]');
    e.setSelectionRange(1, 3);
    e.zadeMark = 'el mismo';
  });
  const firstRow = await register.locator('.list tbody tr').first().getAttribute('data-row');
  const box = await register.locator('.list-scroll').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, 600);
  await page.waitForFunction((r) => document.querySelector('.win[data-procedure="TNHE:BRWAHE"] .list tbody tr')?.dataset.row !== r, firstRow);
  const state = await page.evaluate(() => {
    const e = document.activeElement;
    return { mark: e.zadeMark, value: e.value, start: e.selectionStart, end: e.selectionEnd };
  });
  assert.deepEqual(state, { mark: 'el mismo', value: '1234', start: 1, end: 3 });

  // Closed and opened again, the window comes back with the size and place it had.
  await register.getByRole('button', { name: 'Salir' }).click();
  await register.waitFor({ state: 'detached' });
  register = await openRegister(page);
  const again = await register.boundingBox();
  assert.equal(Math.round(again.width), Math.round(resized.width));
  assert.equal(Math.round(again.x), Math.round(resized.x));
  // A double click on the title maximises it; another gives it its size back.
  await register.locator('.win-title').dblclick();
  await page.locator('.win.maximized[data-procedure="TNHE:BRWAHE"]').waitFor();
  await register.locator('.win-title').dblclick();
  await page.waitForFunction(() => !document.querySelector('.win.maximized[data-procedure="TNHE:BRWAHE"]'));
  assert.equal(Math.round((await register.boundingBox()).width), Math.round(resized.width));
  assert.deepEqual(errors, []);
  await context.close();
});

test('el aviso de conexión: el servidor se detuvo, el escritorio en gris, y el aviso se va al volver', async () => {
  const { context, page, errors } = await desktop();
  // A server stopped as it should ends its sessions saying so: the sign-in tells why.
  await stopServer('SIGTERM');
  const notice = page.locator('#notice');
  await page.locator('#signin-error', { hasText: 'El servidor se detuvo' }).waitFor();
  await startServer();
  await signIn(page);
  await notice.waitFor({ state: 'hidden' });
  assert.equal(await page.locator('#app.offline').count(), 0);

  // A server that vanishes without a word: no connection, greyed, cleared when it answers.
  await stopServer('SIGKILL');
  await page.waitForFunction(() => /Sin conexión con el servidor/.test(document.getElementById('notice')?.textContent || ''));
  assert.ok(await page.locator('#app.offline').count());
  await startServer();
  await page.locator('#signin').waitFor();
  await signIn(page);
  await notice.waitFor({ state: 'hidden' });
  assert.equal(await page.locator('#app.offline').count(), 0);
  assert.deepEqual(errors, []);
  await context.close();
});
