// The savings statements in the browser, on the demo company: an area range given through the
// capture form, the statements to the preview and its PDF; then the summarised statement set
// against the loans of a marked loan class.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, signInDemo, win, control, openMenuItem, typeInto, rowWith, download, shot } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

async function toPreview(page) {
  const setup = win(page, 'O_GETDEV');
  await setup.waitFor();
  await control(setup, '?KRF:DESTINO').selectOption({ label: 'Impresora' });
  await setup.getByRole('button', { name: 'Aceptar' }).click();
  const preview = win(page, 'VISTAPREVIA');
  await preview.waitFor({ timeout: 60000 });
  assert.match(await control(preview, '?PageInfo').textContent(), /^Página 1 de \d+$/);
  await preview.locator('.preview-page img').waitFor();
  return preview;
}

test('Extractos: por rango de áreas a la vista previa y al PDF, y resumido con préstamos', async () => {
  const { context, page, errors } = await signInDemo(browser);
  await openMenuItem(page, 'Extractos');
  const selection = win(page, 'ZADE:WINEXTAHORRO');
  await selection.waitFor();
  assert.equal(await selection.locator('.win-caption').textContent(), 'Seleccion de Campos Para Extractos Ahorros');

  await (await rowWith(selection, 'Area')).click();
  await selection.locator('.list tbody tr.sel', { hasText: 'Area' }).waitFor();
  await selection.getByRole('button', { name: 'Indicar Clasificacion' }).click();
  const form = win(page, 'TNHE:FRMQCLCAP');
  await form.waitFor();
  await typeInto(form, '?QCL:CNS', '1');
  await typeInto(form, '?QCL:DESDE', '01');
  await typeInto(form, '?QCL:HASTA', '08');
  await form.getByRole('button', { name: 'Aceptar' }).click();
  await form.waitFor({ state: 'detached' });

  await selection.getByRole('button', { name: 'Continuar con Informe' }).click();
  const preview = await toPreview(page);
  await shot(page, 'extractos-vista-previa');
  const pdf = await download(page, () => control(preview, '?Pdf').click());
  assert.match(pdf.name, /^Zade_RptExtAHE.*\.pdf$/);
  assert.equal(pdf.bytes.subarray(0, 4).toString('latin1'), '%PDF');
  await control(preview, '?Close').click();
  await preview.waitFor({ state: 'detached' });

  // With loans: the first loan class marked, the summarised form.
  await control(selection, '?LOC:INC_MSP').check();
  await control(selection, '?LOC:RESUMIDO').waitFor();
  await control(selection, '?LOC:RESUMIDO').check();
  await selection.getByRole('tab', { name: 'Préstamos' }).click();
  const loanRow = selection.locator('[data-name="?LISTCMP"] tbody tr').first();
  await loanRow.dblclick();
  await selection.locator('[data-name="?LISTCMP"] tbody tr').first().filter({ hasText: '✔' }).waitFor();
  await selection.getByRole('button', { name: 'Continuar con Informe' }).click();
  const summary = await toPreview(page);
  await shot(page, 'extractos-resumido');
  await control(summary, '?Close').click();
  await summary.waitFor({ state: 'detached' });
  await selection.getByRole('button', { name: 'Continuar con Informe' }).waitFor();
  assert.deepEqual(errors, []);
  await context.close();
});
