// Collective programming in the browser, on the demo company: a class programmed for an area
// range, the candidates marked and their plans created, then found in the register.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launch, signInDemo, win, control, rows, openMenuItem, typeInto, rowCells, rowWith, shot, answer,
} from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

// A deposit date no demo plan has: every candidate gets a first plan of the class.
const depositDate = '01.02.2030';

test('ahorros colectivos: una clase para un rango de áreas, planes de los marcados', async () => {
  const { page, errors } = await signInDemo(browser);

  await openMenuItem(page, 'Ahorros Colectivos');
  const programming = win(page, 'ZADE:WINCOLECTIVAS');
  await programming.waitFor();
  assert.equal(await programming.locator('.win-caption').textContent(), 'Seleccion Para Ahorros Colectivos');
  await typeInto(programming, '?GLO:CLASEAHE', 'A4');
  await typeInto(programming, '?GLO:VALORAHE', '30000');
  await typeInto(programming, '?GLO:F_I', depositDate);

  // The area range 02..03 with priority 1.
  await (await rowWith(programming, 'Area')).click();
  await programming.locator('.list tbody tr.sel', { hasText: 'Emp:Area' }).waitFor();
  await programming.getByRole('button', { name: 'Indicar Clasificacion' }).click();
  const range = win(page, 'ZADE:FRMQCL');
  await range.waitFor();
  assert.equal(await range.locator('.win-caption').textContent(), 'Asignar Clasificacion');
  await typeInto(range, '?QCL:CNS', '1');
  await typeInto(range, '?QCL:DESDE', '03');
  await typeInto(range, '?QCL:HASTA', '02');  // lower than "Desde": it takes "Desde"
  await page.waitForFunction(() => document.querySelector(
    '.win[data-procedure="ZADE:FRMQCL"] [data-name="?QCL:HASTA"]')?.value.trim() === '03', null, { timeout: 5000 });
  await typeInto(range, '?QCL:DESDE', '02');
  await typeInto(range, '?QCL:HASTA', '02');
  await range.getByRole('button', { name: 'Aceptar' }).click();
  await range.waitFor({ state: 'detached' });
  const areaRow = programming.locator('.list tbody tr', { hasText: 'Emp:Area' });
  const area = await rowCells(areaRow);
  assert.equal(area.Prioridad, '1');
  assert.equal(area.Desde, '02');
  assert.equal(area.Hasta, '02');
  await shot(page, 'colectivas-rango');

  // The candidates of area 02.
  await programming.getByRole('button', { name: 'Continuar' }).click();
  const selection = win(page, 'ZADE:WINSLCEMP');
  await selection.waitFor();
  assert.equal(await selection.locator('.win-caption').textContent(), 'Empleados A Ahorros Colectivos');
  await rows(selection).first().waitFor();
  const count = await rows(selection).count();
  assert.ok(count >= 2, `candidatos: ${count}`);
  for (let i = 0; i < count; i += 1) {
    const c = await rowCells(rows(selection).nth(i));
    assert.equal(c.Actual, '30,000.00');
    assert.equal(c['Nro Ahorro'], '');
    assert.equal(c.Mark, '0');
  }

  // Two marked with a double click, then processed: the marks are cleared.
  const first = await rowCells(rows(selection).nth(0));
  const second = await rowCells(rows(selection).nth(1));
  await rows(selection).nth(0).dblclick();
  await selection.locator('.list tbody tr[data-row="0"] td:nth-child(3)', { hasText: '1' }).waitFor();
  await rows(selection).nth(1).dblclick();
  await selection.locator('.list tbody tr[data-row="1"] td:nth-child(3)', { hasText: '1' }).waitFor();
  await shot(page, 'colectivas-marcados');
  await selection.getByRole('button', { name: 'Procesar Marcados' }).click();
  assert.equal(await answer(selection, 'Ahorros Colectivos', 'Sí'), '¿Crear 2 ahorros de la clase A4, cuota 30,000?');
  assert.equal(await answer(selection, 'Ahorros Colectivos', 'Aceptar'), 'Se crearon 2 ahorros de la clase A4.');
  await selection.locator('.list tbody tr[data-row="0"] td:nth-child(3)', { hasText: '0' }).waitFor();
  await selection.locator('.list tbody tr[data-row="1"] td:nth-child(3)', { hasText: '0' }).waitFor();
  // The rows processed show their new plans, and "Todos" leaves them out.
  const year = String(new Date().getFullYear());
  for (const i of [0, 1]) assert.ok((await rowCells(rows(selection).nth(i)))['Nro Ahorro'].startsWith(year));
  await selection.getByRole('button', { name: 'Todos' }).click();
  if (count > 2) {
    assert.equal(await answer(selection, 'Ahorros Colectivos', 'No'),
      `¿Crear ${count - 2 === 1 ? '1 ahorro' : `${count - 2} ahorros`} de la clase A4, cuota 30,000?`);
  } else {
    await answer(selection, 'Ahorros Colectivos', 'Aceptar');
  }
  await selection.getByRole('button', { name: 'Salir' }).click();
  await selection.waitFor({ state: 'detached' });
  await programming.getByRole('button', { name: 'Salir' }).click();
  await programming.waitFor({ state: 'detached' });

  // The register lists each new plan: class A4, the deposit date, numbered in this year.
  await openMenuItem(page, 'Registro de Ahorro');
  const register = win(page, 'TNHE:BRWAHE');
  await register.waitFor();
  for (const person of [first, second]) {
    await typeInto(register, '?AHE:EMPLEADO', person.Empleado);
    const plan = register.locator('.list tbody tr', { hasText: depositDate }).filter({ hasText: person.Empleado });
    await plan.first().waitFor();
    const cells = await rowCells(plan.first());
    assert.equal(cells.Clase, 'A4');
    assert.equal(cells.Concepto, '2104');
    assert.ok(cells['Numero del Ahorro'].startsWith(year), cells['Numero del Ahorro']);
    assert.equal(cells['Valor Cuota'], '30,000');
  }
  await shot(page, 'colectivas-registro');
  assert.deepEqual(errors, []);
});
