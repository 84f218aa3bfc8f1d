// Every kind of window passes the accessibility engine's WCAG 2.1 A and AA rules: the sign-in,
// the menu tree, a list, a form, a selection window, a report preview and a message box.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launch, signInDemo, win, control, rows, openMenuItem, typeInto, accessibilityViolations, demoUrl,
} from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

const found = {};
async function check(page, what) {
  found[what] = await accessibilityViolations(page);
}

test('accesibilidad: cada clase de ventana sin infracciones WCAG 2.1 A y AA', async () => {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 }, locale: 'es-CO' });
  const signIn = await context.newPage();
  await signIn.goto(demoUrl);
  await signIn.getByLabel('Usuario').waitFor();
  await check(signIn, 'ingreso');
  await context.close();

  const { page, errors } = await signInDemo(browser);
  await check(page, 'menú');

  await openMenuItem(page, 'Registro de Ahorro');
  const register = win(page, 'TNHE:BRWAHE');
  await rows(register).first().waitFor();
  await check(page, 'lista');

  await register.getByRole('button', { name: 'Insertar' }).click();
  const form = win(page, 'TNHE:FRMAHE');
  await form.waitFor();
  await check(page, 'formulario');
  // A message box: the form refuses "Aceptar" with its fields empty.
  await form.getByRole('button', { name: 'Aceptar' }).click();
  await page.locator('.dialog').waitFor();
  await check(page, 'mensaje');
  const said = (await page.locator('.dialog .dialog-text').textContent()).trim();
  await page.locator('.dialog button').first().click();
  await page.locator('.dialog').waitFor({ state: 'detached' });
  // The field the message was about is marked, with the message under it.
  const note = form.locator('.field-error');
  await note.waitFor();
  assert.equal((await note.textContent()).trim(), said);
  await check(page, 'campo rechazado');
  await form.getByRole('button', { name: 'Cancelar' }).click();
  await form.waitFor({ state: 'detached' });
  await register.getByRole('button', { name: 'Salir' }).click();
  await register.waitFor({ state: 'detached' });

  await openMenuItem(page, 'Ahorros Colectivos');
  const programming = win(page, 'ZADE:WINCOLECTIVAS');
  await rows(programming).first().waitFor();
  await check(page, 'selección');
  // At 1366x768 the whole window is on screen.
  const box = await programming.boundingBox();
  assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= 1366 && box.y + box.height <= 768, JSON.stringify(box));
  await programming.getByRole('button', { name: 'Salir' }).click();
  await programming.waitFor({ state: 'detached' });

  // A report to its preview.
  await openMenuItem(page, 'Ahorro Por Empleado', 1);
  const report = win(page, 'AHE600');
  await report.waitFor();
  await typeInto(report, '?GLO:E_D', '10000001');
  await typeInto(report, '?GLO:E_H', '10000005');
  await report.getByRole('button', { name: 'Informe' }).click();
  const setup = win(page, 'O_GETDEV');
  await setup.waitFor();
  await check(page, 'configuración del informe');
  await control(setup, '?KRF:DESTINO').selectOption({ label: 'Impresora' });
  await setup.getByRole('button', { name: 'Aceptar' }).click();
  const preview = win(page, 'VISTAPREVIA');
  await preview.waitFor({ timeout: 30000 });
  await preview.locator('.preview-page img').waitFor();
  await check(page, 'vista previa');

  const bad = Object.entries(found).filter(([, v]) => v.length);
  assert.deepEqual(bad, [], JSON.stringify(bad, null, 1));
  assert.deepEqual(errors, []);
});
