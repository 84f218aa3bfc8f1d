// Refunds to treasury in the browser, on the demo company: a plan marked "Devolucion", the
// generation run over its date, the bank payment file and the run's log.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launch, signInDemo, win, control, rows, openMenuItem, typeInto, rowCells, answer, raise, shot,
} from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

// A refund date no other plan has: the run over that day pays this plan alone.
const refundDate = '04.04.2020';

const amount = (text) => parseInt(String(text).replace(/[^\d-]/g, ''), 10);

test('devoluciones a tesorería: generar, archivo del banco y registro del proceso', async () => {
  const { context, page, errors } = await signInDemo(browser);

  // An active plan with a balance, marked "Devolucion" on its own date.
  await openMenuItem(page, 'Devolución y/o Suspensión');
  const refunds = win(page, 'TNHE:BRWAHEDEV');
  await refunds.waitFor();
  await rows(refunds).first().waitFor();
  let plan = null;
  for (let i = 0; i < await rows(refunds).count() && !plan; i++) {
    const cells = await rowCells(rows(refunds).nth(i));
    if (cells.Estado === 'A' && amount(cells.Acumulado) > 0) plan = { row: i, ...cells };
  }
  assert.ok(plan, 'un ahorro activo con saldo');
  await rows(refunds).nth(plan.row).click();
  await refunds.locator(`.list tbody tr.sel[data-row="${plan.row}"]`).waitFor();
  await refunds.getByRole('button', { name: 'cambiar Estado' }).click();
  const state = win(page, 'TNHE:FRMAHEDEV');
  await state.waitFor();
  await state.locator('.options label', { hasText: 'Devolución' }).click();
  await state.locator('label.prompt', { hasText: 'Fecha Devolucion' }).waitFor();
  await typeInto(state, '?AHE:F_DEPOSITO', refundDate);
  await state.getByRole('button', { name: 'Aceptar' }).click();
  await state.waitFor({ state: 'detached' });
  const marked = refunds.locator('.list tbody tr', { hasText: plan['Numero del Ahorro'] });
  await marked.filter({ hasText: refundDate }).waitFor();
  assert.equal((await rowCells(marked)).Estado, 'D');

  // The treasury window (the demo turns its settings on, so the tree has it).
  await openMenuItem(page, 'Devoluciónes a Tesoreria');
  const treasury = win(page, 'ZADE:GENTESODEV');
  await treasury.waitFor();
  assert.equal(await treasury.locator('.win-caption').textContent(), 'Devoluciones a Tesoreria');
  await typeInto(treasury, '?GLO:F_I', refundDate);
  await typeInto(treasury, '?GLO:F_F', refundDate);

  // Without a bank the run is refused.
  await treasury.getByRole('button', { name: 'Generar' }).click();
  assert.match(await answer(treasury, ' Atencion ', 'Aceptar'), /Diligencie Campos de la Pantalla/);

  // The paying account from the bank list.
  await control(treasury, '?CallLookup').click();
  const banks = win(page, 'ERLC2:BRWBCO');
  await banks.waitFor();
  await rows(banks).first().waitFor();
  await shot(page, 'tesoreria-bancos');
  const bank = await rowCells(rows(banks).first());
  await rows(banks).first().click();
  await banks.locator('.list tbody tr.sel[data-row="0"]').waitFor();
  await banks.getByRole('button', { name: 'Seleccionar' }).click();
  await banks.waitFor({ state: 'detached' });
  await page.waitForFunction(
    () => document.querySelector('.win[data-procedure="ZADE:GENTESODEV"] [data-name="?loc:cta_bco_cp"]')?.value.trim() !== '');
  const account = (await control(treasury, '?loc:cta_bco_cp').inputValue()).trim();
  assert.ok(Object.values(bank).includes(account), `${account} en ${JSON.stringify(bank)}`);
  const fileName = (await control(treasury, '?glo:arhTmp').inputValue()).trim();
  await shot(page, 'tesoreria');

  // Generate: the bank file and the log are offered; the log opens in a tab of its own too.
  const logTab = context.waitForEvent('page', { timeout: 30000 });
  const downloads = [];
  const gotTwo = new Promise((resolve) => {
    page.on('download', async (d) => {
      downloads.push({ name: d.suggestedFilename(), path: await d.path() });
      if (downloads.length === 2) resolve();
    });
  });
  await treasury.getByRole('button', { name: 'Generar' }).click();
  // First what the range pays and from where; nothing is paid before "Sí".
  const dialog = treasury.locator('.dialog');
  await dialog.waitFor();
  assert.equal(await dialog.locator('.dialog-title').textContent(), 'Devoluciones a Tesoreria');
  assert.match(await dialog.locator('.dialog-text').textContent(),
    new RegExp(`^Se pagaran \\d+ ahorros? por un total de [\\d,]+ del .*desde la cuenta ${account} .*¿Continuar\\?$`, 's'));
  await dialog.getByRole('button', { name: 'Sí', exact: true }).click();
  await dialog.waitFor({ state: 'detached' });
  // A run over the same days may ask to replace the earlier one.
  await Promise.race([gotTwo, dialog.waitFor({ timeout: 30000 })]);
  if (downloads.length < 2 && await dialog.count()) {
    assert.equal(await dialog.locator('.dialog-title').textContent(), 'Devoluciones ya Existen');
    await dialog.getByRole('button', { name: 'Aceptar' }).click();
  }
  await gotTwo;
  const { readFile } = await import('node:fs/promises');
  const bankFile = downloads.find((d) => d.name === fileName);
  const log = downloads.find((d) => d.name !== fileName);
  assert.ok(bankFile && log, JSON.stringify(downloads.map((d) => d.name)));

  // The bank file: records of 95 characters, each ended by CR LF.
  const bytes = await readFile(bankFile.path);
  const firstEnd = bytes.indexOf('\r\n');
  assert.equal(firstEnd, 95, bytes.subarray(0, 120).toString('latin1'));
  const records = bytes.toString('latin1').split('\r\n').filter((r) => r.length);
  assert.ok(records.length >= 2, `${records.length} registros`);
  for (const r of records) assert.equal(r.length, 95, r);
  // The payment to the employee carries the plan's balance.
  assert.ok(records.some((r) => r.includes(String(amount(plan.Acumulado)))), records.join('\n'));

  // The log names the employee and the plan.
  const text = (await readFile(log.path)).toString('utf8');
  assert.match(text, /Empleados Generados en Devoluciones de Ahorros/);
  assert.ok(text.includes(plan.Empleado) && text.includes(plan['Numero del Ahorro']), text);
  const tab = await logTab;
  assert.match(tab.url(), /\/api\/files\/\d+$/);
  await tab.close();

  // The run ended: the window is usable again, its progress full and its summary says what was paid.
  await treasury.getByRole('button', { name: 'Generar' }).and(page.locator(':enabled')).waitFor();
  assert.equal(await control(treasury, '?Progress').getAttribute('aria-valuenow'), '100');
  assert.match(await control(treasury, '?Resumen').textContent(),
    new RegExp(`^Se pagaron 1 ahorro por un total de [\\d,]+ en 1 movimiento bancario\\. Archivo del banco: ${fileName}$`));
  // The download notice leaves the summary in sight.
  const notice = await page.locator('#notice').boundingBox();
  const summary = await control(treasury, '?Resumen').boundingBox();
  if (notice && summary) {
    assert.ok(notice.x >= summary.x + summary.width || notice.x + notice.width <= summary.x
      || notice.y >= summary.y + summary.height || notice.y + notice.height <= summary.y, 'el aviso tapa el resumen');
  }
  await shot(page, 'tesoreria-fin');

  // The refunded plan: paid out, its balance is now zero.
  await treasury.getByRole('button', { name: 'Salir' }).click();
  await treasury.waitFor({ state: 'detached' });
  await raise(page, refunds);
  await refunds.getByRole('button', { name: 'Salir' }).click();
  await refunds.waitFor({ state: 'detached' });
  await openMenuItem(page, 'Devolución y/o Suspensión');
  const again = win(page, 'TNHE:BRWAHEDEV');
  await again.waitFor();
  await typeInto(again, '?AHE:EMPLEADO', plan.Empleado);
  const paid = again.locator('.list tbody tr', { hasText: plan['Numero del Ahorro'] });
  await paid.waitFor();
  assert.equal((await rowCells(paid)).Acumulado, '0');

  assert.deepEqual(errors, []);
  await context.close();
});
