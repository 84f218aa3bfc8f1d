// The savings reports in the browser, on the demo company: "Ahorro Por Empleado" through its
// set-up window and progress to the preview, its pages, zoom, PDF and spreadsheet export.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, signInDemo, win, control, openMenuItem, typeInto, download, shot } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

// The page image of the preview, once loaded: its address and natural size.
async function loadedPage(preview) {
  const img = preview.locator('.preview-page img');
  await img.waitFor();
  await preview.page().waitForFunction(
    () => {
      const i = document.querySelector('.win[data-procedure="VISTAPREVIA"] .preview-page img');
      return i && i.complete && i.naturalWidth > 0;
    });
  return img.evaluate((i) => ({ src: i.getAttribute('src'), width: i.naturalWidth, height: i.naturalHeight, shown: i.clientWidth }));
}

test('Ahorro Por Empleado: configuración, progreso, vista previa, páginas, PDF y exportación', async () => {
  const { context, page, errors } = await signInDemo(browser);
  // The report of the "Informes" branch (the first item of that text is the query).
  await openMenuItem(page, 'Ahorro Por Empleado', 1);
  const selection = win(page, 'AHE600');
  await selection.waitFor();
  assert.equal(await selection.locator('.win-caption').textContent(), 'Informe de Ahorros por Empleado');
  await typeInto(selection, '?GLO:E_D', '10000001');
  await typeInto(selection, '?GLO:E_H', '10000050');
  await selection.getByRole('button', { name: 'Informe' }).click();

  // The set-up window comes first.
  const setup = win(page, 'O_GETDEV');
  await setup.waitFor();
  assert.equal(await setup.locator('.win-caption').textContent(), 'Configuración del Reporte');
  await control(setup, '?KRF:DESTINO').selectOption({ label: 'Impresora' });
  await shot(page, 'informe-configuracion');
  await setup.getByRole('button', { name: 'Aceptar' }).click();

  const preview = win(page, 'VISTAPREVIA');
  await preview.waitFor({ timeout: 30000 });
  assert.match(await preview.locator('.win-caption').textContent(), /^Vista Previa - /);
  // The progress window gives way to the preview: nothing of it is left on the desktop.
  const tasks = await page.locator('#tasks .task').allTextContents();
  assert.ok(!tasks.some((t) => t.startsWith('Generando Reportes...')), `${tasks}`);
  assert.equal(await page.locator('.win:not([hidden]) .win-caption', { hasText: 'Generando Reportes...' }).count(), 0);

  const first = await loadedPage(preview);
  assert.match(first.src, /^\/api\/files\/\d+$/);
  assert.ok(first.width > 600 && first.height > first.width, JSON.stringify(first));
  const info = await control(preview, '?PageInfo').textContent();
  const m = /^Página 1 de (\d+)$/.exec(info);
  assert.ok(m, info);
  const pages = parseInt(m[1], 10);
  assert.ok(pages >= 2, `${pages} páginas`);
  await shot(page, 'informe-vista-previa');

  // Pages: next, last, previous, first; the image changes with each.
  await control(preview, '?Next').click();
  await control(preview, '?PageInfo').filter({ hasText: `Página 2 de ${pages}` }).waitFor();
  const second = await loadedPage(preview);
  assert.notEqual(second.src, first.src);
  if (pages > 2) await control(preview, '?Last').click();
  await control(preview, '?PageInfo').filter({ hasText: `Página ${pages} de ${pages}` }).waitFor();
  assert.equal(await control(preview, '?Last').isDisabled(), true);
  assert.equal(await control(preview, '?Next').isDisabled(), true);
  await control(preview, '?First').click();
  await control(preview, '?PageInfo').filter({ hasText: `Página 1 de ${pages}` }).waitFor();
  assert.equal(await control(preview, '?Previous').isDisabled(), true);
  assert.equal((await loadedPage(preview)).src, first.src);
  // Typing a page number goes there.
  await typeInto(preview, '?PageNo', '2');
  await control(preview, '?PageInfo').filter({ hasText: `Página 2 de ${pages}` }).waitFor();
  await control(preview, '?Previous').click();
  await control(preview, '?PageInfo').filter({ hasText: `Página 1 de ${pages}` }).waitFor();

  // Zoom: the page is drawn larger.
  await control(preview, '?ZoomIn').click();
  await control(preview, '?Zoom').filter({ hasText: '150%' }).waitFor();
  await page.waitForFunction((w) => {
    const i = document.querySelector('.win[data-procedure="VISTAPREVIA"] .preview-page img');
    return i && i.clientWidth >= Math.round(w * 1.5) - 1;
  }, first.width);
  await control(preview, '?ZoomOut').click();
  await control(preview, '?Zoom').filter({ hasText: '100%' }).waitFor();
  // The page as wide as the window, then whole in sight; the choice is kept for the next preview.
  const desk = () => page.evaluate(() => {
    const b = document.querySelector('.win[data-procedure="VISTAPREVIA"] .preview-page');
    const i = b.querySelector('img');
    return { boxW: b.clientWidth, boxH: b.clientHeight, w: i.clientWidth, h: i.clientHeight };
  });
  await preview.getByRole('button', { name: 'Ajustar al ancho' }).click();
  await page.waitForFunction(() => {
    const b = document.querySelector('.win[data-procedure="VISTAPREVIA"] .preview-page');
    return b.querySelector('img').clientWidth >= b.clientWidth - 60;
  });
  assert.equal(await preview.getByRole('button', { name: 'Ajustar al ancho' }).getAttribute('aria-pressed'), 'true');
  await preview.getByRole('button', { name: 'Página completa' }).click();
  await page.waitForFunction(() => {
    const b = document.querySelector('.win[data-procedure="VISTAPREVIA"] .preview-page');
    return b.querySelector('img').clientHeight <= b.clientHeight - 20;
  });
  const whole = await desk();
  assert.ok(whole.h <= whole.boxH && whole.w <= whole.boxW, JSON.stringify(whole));
  assert.equal(await page.evaluate(() => localStorage.getItem('zade-vista-ajuste')), 'page');
  await preview.getByRole('button', { name: 'Página completa' }).click();
  assert.equal(await page.evaluate(() => localStorage.getItem('zade-vista-ajuste')), '');

  // The PDF.
  const pdf = await download(page, () => control(preview, '?Pdf').click());
  assert.match(pdf.name, /\.pdf$/);
  assert.equal(pdf.bytes.subarray(0, 4).toString('latin1'), '%PDF');

  // "Exportacion": the rows as a spreadsheet.
  await control(preview, '?Exportacion').click();
  const exporter = win(page, 'KRF55:WINEXPEXCEL');
  await exporter.waitFor();
  await control(exporter, '?Formato').selectOption('EXCEL');
  await page.waitForFunction(
    () => /\.xlsx$/.test(document.querySelector('.win[data-procedure="KRF55:WINEXPEXCEL"] [data-name="?Archivo"]')?.value || ''));
  await shot(page, 'informe-exportar');
  const sheet = await download(page, () => exporter.getByRole('button', { name: 'Exportar' }).click());
  assert.match(sheet.name, /\.xlsx$/);
  assert.equal(sheet.bytes.subarray(0, 2).toString('latin1'), 'PK');
  await exporter.waitFor({ state: 'detached' });

  // "Imprimir" opens the printable document in a new tab.
  const [tab] = await Promise.all([context.waitForEvent('page'), control(preview, '?Print').click()]);
  await tab.waitForLoadState('domcontentloaded').catch(() => {});
  assert.match(tab.url(), /\/api\/files\/\d+$/);
  await tab.close();

  await control(preview, '?Close').click();
  await preview.waitFor({ state: 'detached' });
  // Back in the selection window, which may run the report again.
  await selection.getByRole('button', { name: 'Informe' }).waitFor();
  assert.equal(await selection.getByRole('button', { name: 'Informe' }).isEnabled(), true);
  assert.deepEqual(errors, []);
  await context.close();
});
