// The savings register in the browser, on the demo company: a plan inserted through the
// employee and class lookups, its initial balance, and its change to "Devolucion" seen in the
// refund list and in the register.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launch, signInDemo, win, control, rows, selectedRow, openMenuItem, typeInto, rowCells, rowWith, shot,
} from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

// A refund date no demo plan has (the demo's dates are of the last two years).
const refundDate = '03.03.2021';

test('registro de ahorro: insertar con las listas de empleados y clases, saldo inicial, devolución', async () => {
  const { context, page, errors } = await signInDemo(browser);

  // The register, and a new plan.
  await openMenuItem(page, 'Registro de Ahorro');
  const register = win(page, 'TNHE:BRWAHE');
  await register.waitFor();
  assert.equal(await register.locator('.win-caption').textContent(), 'Ahorros del Empleado');
  await rows(register).first().waitFor();
  // The total is counted while the window waits.
  const foot = register.locator('.list-foot');
  await foot.filter({ hasText: /^\d[\d,]* de \d[\d,]*$/ }).waitFor();
  const total = Number((await foot.textContent()).split(' de ')[1].replace(/,/g, ''));
  await shot(page, 'registro-lista');
  await register.getByRole('button', { name: 'Insertar' }).click();
  const form = win(page, 'TNHE:FRMAHE');
  await form.waitFor();
  assert.equal(await form.locator('.win-caption').textContent(), 'Registro de Ahorros por Empleado');

  // The employee from its list: the fifth one shown.
  await control(form, '?CallLookup').click();
  const employees = win(page, 'CO2:SLCEMP');
  await employees.waitFor();
  const chosen = rows(employees).nth(4);
  await chosen.click();
  await employees.locator('.list tbody tr.sel[data-row="4"]').waitFor();
  const person = await rowCells(chosen);
  assert.match(person.Empleado, /^\d+$/);
  await employees.getByRole('button', { name: 'Seleccionar' }).click();
  await employees.waitFor({ state: 'detached' });
  await assert.doesNotReject(page.waitForFunction(
    (code) => document.querySelector('.win[data-procedure="TNHE:FRMAHE"] [data-name="?AHE:EMPLEADO"]')?.value.trim() === code,
    person.Empleado));
  // The cursor goes on to the control after the employee's field, not back to the top.
  await assert.doesNotReject(page.waitForFunction(() => {
    const a = document.activeElement;
    const look = document.querySelector('.win[data-procedure="TNHE:FRMAHE"] [data-name="?CallLookup"]');
    return a && a.closest('.win')?.dataset.procedure === 'TNHE:FRMAHE' && look &&
      !look.closest('.field-input').contains(a) && (look.compareDocumentPosition(a) & Node.DOCUMENT_POSITION_FOLLOWING);
  }));
  // The name the lookup brings back sits beside the employee.
  const name = await control(form, '?LOC:NOMBRE').inputValue();
  assert.ok(name.startsWith(person.Nombres.split(' ')[0]), name);

  // The class from its list: "A4", Ahorro Educativo, with its concepts.
  await control(form, '?CallLookup:2').click();
  const classes = win(page, 'TNHE:BRWCHE');
  await classes.waitFor();
  await (await rowWith(classes, 'A4')).click();
  await classes.locator('.list tbody tr.sel', { hasText: 'Ahorro Educativo' }).waitFor();
  await classes.getByRole('button', { name: 'Seleccionar' }).click();
  await classes.waitFor({ state: 'detached' });
  await page.waitForFunction(
    () => document.querySelector('.win[data-procedure="TNHE:FRMAHE"] [data-name="?AHE:CPTO"]')?.value.trim() === '2104');
  assert.equal((await control(form, '?AHE:CLASE_AHE').inputValue()).trim(), 'A4');
  assert.equal((await control(form, '?CHE:CPTO_DEV').inputValue()).trim(), '1204');

  await typeInto(form, '?AHE:VR_CUOTA', '77000');
  await page.waitForFunction(
    () => document.querySelector('.win[data-procedure="TNHE:FRMAHE"] [data-name="?AHE:VR_CUOTA"]')?.value.trim() === '77,000');
  await shot(page, 'registro-ficha');
  await form.getByRole('button', { name: 'Aceptar' }).click();
  await form.waitFor({ state: 'detached' });

  // The list shows the new plan, selected, and its total has it (one of the first employees:
  // its position is counted too).
  await selectedRow(register).filter({ hasText: person.Empleado }).waitFor();
  const grown = (total + 1).toLocaleString('en-US');
  await foot.filter({ hasText: new RegExp(`^\\d[\\d.]* de ${grown}$`) }).waitFor();
  const plan = await rowCells(selectedRow(register));
  assert.equal(plan.Concepto, '2104');
  assert.equal(plan['Valor Cuota'], '77,000');
  assert.equal(plan.Acumulado, '0');
  assert.match(plan['Numero del Ahorro'], /^\d{12}$/);
  const number = plan['Numero del Ahorro'];
  await register.getByRole('button', { name: 'Salir' }).click();
  await register.waitFor({ state: 'detached' });

  // A refund needs a balance: "Saldos Iniciales" gives it one.
  await openMenuItem(page, 'Saldos Iniciales');
  const balances = win(page, 'TNHE:BRWAHEINI');
  await balances.waitFor();
  await typeInto(balances, '?AHE:EMPLEADO', person.Empleado);
  await (await rowWith(balances, number)).click();
  await balances.locator('.list tbody tr.sel', { hasText: number }).waitFor();
  await balances.getByRole('button', { name: 'Saldo Inicial' }).click();
  const balance = win(page, 'TNHE:FRMAHEINI');
  await balance.waitFor();
  await typeInto(balance, '?AHE:ACUMULADO', '1234567');
  await balance.getByRole('button', { name: 'Aceptar' }).click();
  await balance.waitFor({ state: 'detached' });
  await balances.locator('.list tbody tr', { hasText: number }).filter({ hasText: '1,234,567' }).waitFor();
  await balances.getByRole('button', { name: 'Salir' }).click();
  await balances.waitFor({ state: 'detached' });

  // The refund list: the plan changes to "Devolucion" on a date of its own.
  await openMenuItem(page, 'Devolución y/o Suspensión');
  const refunds = win(page, 'TNHE:BRWAHEDEV');
  await refunds.waitFor();
  assert.equal(await refunds.locator('.win-caption').textContent(), 'Devoluciones y/o Suspensiones del Ahorro');
  await typeInto(refunds, '?AHE:EMPLEADO', person.Empleado);
  await (await rowWith(refunds, number)).click();
  await refunds.locator('.list tbody tr.sel', { hasText: number }).waitFor();
  assert.equal((await rowCells(selectedRow(refunds))).Estado, 'A');
  await refunds.getByRole('button', { name: 'cambiar Estado' }).click();
  const state = win(page, 'TNHE:FRMAHEDEV');
  await state.waitFor();
  assert.equal(await state.locator('.win-caption').textContent(), 'Cambiar Estado');
  await state.locator('.options label', { hasText: 'Devolución' }).click();
  // The date's prompt follows the state.
  await state.locator('label.prompt', { hasText: 'Fecha Devolucion' }).waitFor();
  assert.equal(await control(state, '?AHE:ESTADO').and(state.locator(':checked')).getAttribute('value'), 'D');
  await typeInto(state, '?AHE:F_DEPOSITO', refundDate);
  await shot(page, 'devolucion-ficha');
  await state.getByRole('button', { name: 'Aceptar' }).click();
  await state.waitFor({ state: 'detached' });
  const changed = refunds.locator('.list tbody tr', { hasText: number });
  await changed.filter({ hasText: refundDate }).waitFor();
  const after = await rowCells(changed);
  assert.equal(after.Estado, 'D');
  assert.equal(after.Fecha, refundDate);
  assert.equal(after.Acumulado, '1,234,567');
  await shot(page, 'devolucion-lista');
  await refunds.getByRole('button', { name: 'Salir' }).click();
  await refunds.waitFor({ state: 'detached' });

  // The register shows the plan with its new date and balance.
  await openMenuItem(page, 'Registro de Ahorro');
  const again = win(page, 'TNHE:BRWAHE');
  await again.waitFor();
  await typeInto(again, '?AHE:EMPLEADO', person.Empleado);
  const inRegister = await rowWith(again, number);
  const shown = await rowCells(inRegister);
  assert.equal(shown['Fecha del Depósito'], refundDate);
  assert.equal(shown.Acumulado, '1,234,567');
  assert.equal(shown.Clase, 'A4');

  assert.deepEqual(errors, []);
  await context.close();
});
