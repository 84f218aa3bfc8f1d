// The paths a user walks in the browser: signing in, the menu tree, starting and closing a
// procedure, message boxes, the version hot key, signing out, and two users apart.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

const url = process.env.ZADE_URL;
const adminPassword = process.env.ZADE_ADMIN_PASSWORD;
const anaPassword = process.env.ZADE_ANA_PASSWORD;

let browser;

before(async () => {
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // The sandbox needs a normal user; as root Chromium runs only without it.
    chromiumSandbox: !root,
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run'],
  });
});

after(async () => { if (browser) await browser.close(); });

async function signIn(user, password) {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 }, locale: 'es-CO' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  await page.getByLabel('Usuario').fill(user);
  await page.getByLabel('Clave').fill(password);
  await page.getByRole('button', { name: 'Ingresar' }).click();
  await page.locator('.win[data-procedure="XKHEM:TREEAPP"]').waitFor();
  return { context, page, errors };
}

const treeWindow = (page) => page.locator('.win[data-procedure="XKHEM:TREEAPP"]');
const treeRows = (page) => treeWindow(page).locator('.list.tree tbody tr');
const flatTexts = (page) => treeWindow(page).locator('.list.flat tbody td').allTextContents();
const win = (page, procedure) => page.locator(`.win[data-procedure="${procedure}"]`);

test('el administrador ve el árbol completo, lo expande, lo contrae y busca', async () => {
  const { context, page, errors } = await signIn('admin', adminPassword);
  await assert.doesNotReject(treeWindow(page).locator('.win-caption', { hasText: 'Ahorros' }).waitFor());
  assert.equal(await treeRows(page).count(), 1);
  const all = await flatTexts(page);
  assert.equal(all.length, 27);
  for (const item of ['Registro de Ahorro', 'Extractos de Ahorros', 'Clases de Ahorros', 'Generar Ayuda sobre...']) {
    assert.ok(all.includes(item), item);
  }

  await treeWindow(page).getByRole('button', { name: 'Expandir Todo' }).click();
  await page.waitForFunction(() => document.querySelectorAll('.list.tree tbody tr').length === 27);
  await treeWindow(page).getByRole('button', { name: 'Contraer Todo' }).click();
  await page.waitForFunction(() => document.querySelectorAll('.list.tree tbody tr').length === 1);

  // The expander of a row shows its children.
  await treeRows(page).first().locator('.expander').click();
  await page.waitForFunction(() => document.querySelectorAll('.list.tree tbody tr').length === 6);

  const find = treeWindow(page).getByLabel('Buscar');
  await find.fill('Extractos');
  await find.press('Enter');
  await assert.doesNotReject(treeWindow(page).locator('.list.tree tr.sel', { hasText: 'Extractos de Ahorros' }).waitFor());

  // Nothing found: the question, answered No.
  await find.fill('no existe tal cosa');
  await find.press('Enter');
  const dialog = treeWindow(page).locator('.dialog');
  await dialog.waitFor();
  assert.equal(await dialog.locator('.dialog-title').textContent(), 'Search results');
  assert.match(await dialog.locator('.dialog-text').textContent(), /not found/);
  await dialog.getByRole('button', { name: 'No' }).click();
  await dialog.waitFor({ state: 'detached' });
  assert.deepEqual(errors, []);
  await context.close();
});

test('iniciar un procedimiento, contestar su mensaje, cerrarlo; Alt+F11 muestra la versión', async () => {
  const { context, page, errors } = await signIn('admin', adminPassword);
  await treeWindow(page).getByRole('button', { name: 'Expandir Todo' }).click();
  await page.waitForFunction(() => document.querySelectorAll('.list.tree tbody tr').length === 27);
  await treeRows(page).filter({ hasText: 'Registro de Envios' }).dblclick();
  // No sending of savings is defined in this database: the tree says so first.
  const warning = treeWindow(page).locator('.dialog');
  await warning.waitFor();
  assert.equal(await warning.locator('.dialog-title').textContent(), 'Atencion');
  assert.match(await warning.locator('.dialog-text').textContent(), /Envio de AHORRO\s+no definido/);
  await warning.getByRole('button', { name: 'Aceptar' }).click();
  const sendings = win(page, 'NOM:BRWENV');
  await sendings.waitFor();
  assert.equal(await sendings.locator('.win-caption').textContent(), 'Registro de Envios');
  await sendings.getByRole('button', { name: 'Salir' }).click();
  await sendings.waitFor({ state: 'detached' });

  await treeWindow(page).locator('.win-title').click();
  await page.keyboard.press('Alt+F11');
  const version = win(page, 'O_TRAERTF');
  await version.waitFor();
  assert.equal(await version.locator('.win-caption').textContent(), 'Información de la Versión');
  assert.match(await version.locator('.win-body').textContent(), /Xkhem_TreeApp/);
  await version.getByRole('button', { name: 'Salir' }).click();
  await version.waitFor({ state: 'detached' });
  assert.deepEqual(errors, []);
  await context.close();
});

test('otro usuario ve solo lo suyo; salir vuelve a la entrada', async () => {
  const admin = await signIn('admin', adminPassword);
  await treeWindow(admin.page).getByRole('button', { name: 'Definidos Por Usuario' }).click();
  await win(admin.page, 'XKCSG:BRWBAT').waitFor();

  const ana = await signIn('ana', anaPassword);
  // Tree security is on: Ana's tree has only the items she may run.
  assert.deepEqual(await flatTexts(ana.page), ['Ahorros', 'Registro', 'Clases de Ahorros', 'Registro de Envios']);
  assert.equal(await win(ana.page, 'XKCSG:BRWBAT').count(), 0);
  assert.equal(await ana.page.locator('.win').count(), 1);
  assert.deepEqual(await ana.page.locator('#tasks .task').allTextContents(), ['Ahorros']);

  await ana.page.locator('#signout-button').click();
  await ana.page.locator('#signin-form').waitFor();
  assert.match(await ana.page.locator('#signin-error').textContent(), /Sesión cerrada/);
  await ana.page.reload();
  await ana.page.locator('#signin-form').waitFor();
  assert.equal(await ana.page.locator('#app').isHidden(), true);
  // The administrator's session goes on untouched.
  assert.equal(await win(admin.page, 'XKCSG:BRWBAT').count(), 1);
  await ana.context.close();
  await admin.context.close();
});
