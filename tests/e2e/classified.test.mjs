// The classified savings report in the browser, on the demo company: two classifications given
// a priority and a range through the capture form, the report by area and class to the preview,
// and its rows exported as a spreadsheet.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, signInDemo, win, control, openMenuItem, typeInto, rowWith, rowCells, answer, download, shot } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

// Gives the classification of the list a priority and a range through "Indicar Clasificacion".
async function classify(page, selection, caption, priority, from, to) {
  await (await rowWith(selection, caption)).click();
  await selection.locator('.list tbody tr.sel', { hasText: caption }).waitFor();
  await selection.getByRole('button', { name: 'Indicar Clasificacion' }).click();
  const form = win(page, 'TNHE:FRMQCLCAP');
  await form.waitFor();
  assert.equal(await form.locator('.win-caption').textContent(), 'Asignar Clasificacion');
  await typeInto(form, '?QCL:CNS', String(priority));
  await typeInto(form, '?QCL:DESDE', from);
  await typeInto(form, '?QCL:HASTA', to);
  await form.getByRole('button', { name: 'Aceptar' }).click();
  await form.waitFor({ state: 'detached' });
}

test('Clasificado: por área y clase de ahorro, a la vista previa y exportado', async () => {
  const { context, page, errors } = await signInDemo(browser);
  await openMenuItem(page, 'Clasificado');
  const selection = win(page, 'TNHE:WINCLAAHORRO');
  await selection.waitFor();
  assert.equal(await selection.locator('.win-caption').textContent(), 'Seleccion de Campos Para Ahorros');

  // Without a priority there is no report.
  await selection.getByRole('button', { name: 'Continuar con Informe' }).click();
  assert.equal(await answer(selection, '', 'Aceptar'), 'No Indico Clasificacion');

  await classify(page, selection, 'Clase de Ahorro', 2, 'A1', 'A6');
  await classify(page, selection, 'Area', 1, '01', '08');
  // The list is sorted by priority: Area, then the class, after the rows left at 0.
  const rows = selection.locator('.list tbody tr');
  await selection.locator('.list tbody tr', { hasText: 'Clase de Ahorro' }).filter({ hasText: 'A6' }).waitFor();
  const cells = [];
  for (let i = 0; i < await rows.count(); i++) cells.push(await rowCells(rows.nth(i)));
  const ranked = cells.filter((c) => c.Prioridad !== '0');
  assert.deepEqual(ranked.map((c) => [c.Prioridad, c.Clasificacion, c.Desde, c.Hasta]),
    [['1', 'Area', '01', '08'], ['2', 'Clase de Ahorro', 'A1', 'A6']]);
  await shot(page, 'clasificado-seleccion');

  await selection.getByRole('button', { name: 'Continuar con Informe' }).click();
  const setup = win(page, 'O_GETDEV');
  await setup.waitFor();
  await control(setup, '?KRF:DESTINO').selectOption({ label: 'Impresora' });
  await setup.getByRole('button', { name: 'Aceptar' }).click();

  const preview = win(page, 'VISTAPREVIA');
  await preview.waitFor({ timeout: 30000 });
  const info = await control(preview, '?PageInfo').textContent();
  assert.match(info, /^Página 1 de \d+$/);
  await preview.locator('.preview-page img').waitFor();
  await shot(page, 'clasificado-vista-previa');

  await control(preview, '?Exportacion').click();
  const exporter = win(page, 'KRF55:WINEXPEXCEL');
  await exporter.waitFor();
  await control(exporter, '?Formato').selectOption('EXCEL');
  await page.waitForFunction(
    () => /\.xlsx$/.test(document.querySelector('.win[data-procedure="KRF55:WINEXPEXCEL"] [data-name="?Archivo"]')?.value || ''));
  const sheet = await download(page, () => exporter.getByRole('button', { name: 'Exportar' }).click());
  assert.equal(sheet.name, 'Tnhe_RptAhorros.xlsx');
  assert.equal(sheet.bytes.subarray(0, 2).toString('latin1'), 'PK');
  await exporter.waitFor({ state: 'detached' });

  await control(preview, '?Close').click();
  await preview.waitFor({ state: 'detached' });
  // The window stays for another run.
  await selection.getByRole('button', { name: 'Continuar con Informe' }).waitFor();
  assert.deepEqual(errors, []);
  await context.close();
});
