// The on-screen queries in the browser, on the demo company: the lists below follow the
// highlight of the lists above, and a heading click orders the plans.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, signInDemo, win, control, rows, openMenuItem, typeInto, rowCells, shot } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

const amount = (t) => Number(String(t).replace(/,/g, ''));

test('Ahorro Por Empleado: los ahorros siguen al empleado resaltado', async () => {
  const { context, page, errors } = await signInDemo(browser);
  await openMenuItem(page, 'Ahorro Por Empleado');
  const w = win(page, 'AHE800');
  await w.waitFor();
  assert.equal(await w.locator('.win-caption').textContent(), 'Ahorro por Empleado');
  await rows(w, '?List').first().waitFor();
  const second = await rowCells(rows(w, '?List').nth(1));
  await rows(w, '?List').nth(1).click();
  await w.locator('[data-name="?List"] tbody tr.sel[data-row="1"]').waitFor();
  // The plans shown are the ones of that employee: the register says which.
  await typeInto(w, '?EMP:EMPLEADO', second.Empleado);
  await w.locator('[data-name="?List"] tbody tr.sel', { hasText: second.Empleado }).waitFor();
  await shot(page, 'consulta-ahorro-empleado');
  await w.getByRole('button', { name: 'Salir' }).click();
  await w.waitFor({ state: 'detached' });
  assert.deepEqual(errors, []);
  await context.close();
});

test('Extractos de Ahorros: valores del ahorro resaltado y orden por "Acumulado"', async () => {
  const { context, page, errors } = await signInDemo(browser);
  await openMenuItem(page, 'Extractos de Ahorros');
  const w = win(page, 'ZADE:SLCEXTRACTO');
  await w.waitFor();
  assert.equal(await w.locator('.win-caption').textContent(), 'Detalles de Ahorro por Empleados ');
  await rows(w, '?LIST').first().waitFor();
  const target = rows(w, '?LIST').nth(2);
  const plan = await rowCells(target);
  await target.click();
  await w.locator('[data-name="?LIST"] tbody tr.sel[data-row="2"]').waitFor();
  await page.waitForFunction(
    (code) => document.querySelector('.win[data-procedure="ZADE:SLCEXTRACTO"] [data-name="?AHE:EMPLEADO"]')?.value.trim() === code,
    plan.Empleado);
  // Every value shown is the employee's, under a concept of the plan's class or its grouping,
  // as a debit or (the refund concept) a credit.
  const values = rows(w, '?LIST:2');
  const n = await values.count();
  for (let i = 0; i < n; i++) {
    const v = await rowCells(values.nth(i));
    if (!v.Empleado) continue;
    assert.equal(v.Empleado, plan.Empleado);
    const credit = v.Concepto === plan.Devolucion;
    assert.equal(amount(credit ? v.Debitos : v.Creditos), 0, JSON.stringify(v));
  }
  await shot(page, 'extracto-en-pantalla');
  // Clicked where it stands: scrolling the wide list sideways to reach the heading would page it.
  await control(w, '?LIST').locator('thead th', { hasText: 'Acumulado' }).dispatchEvent('click');
  await w.locator('[data-name="?LIST"] tbody tr.sel[data-row="0"]').waitFor();
  const balances = [];
  const shown = rows(w, '?LIST');
  for (let i = 0; i < Math.min(await shown.count(), 10); i++) balances.push(amount((await rowCells(shown.nth(i))).Acumulado));
  assert.deepEqual(balances, [...balances].sort((a, b) => a - b));
  await w.getByRole('button', { name: 'Salir' }).click();
  await w.waitFor({ state: 'detached' });
  assert.deepEqual(errors, []);
  await context.close();
});
