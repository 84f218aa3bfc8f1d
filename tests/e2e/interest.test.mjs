// Interest on savings in the browser, on the demo company: a closed month of the monthly
// payroll previewed, sent to the payroll, refused a second time, undone and sent again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, signInDemo, win, control, openMenuItem, typeInto, answer, shot } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

// Two months back (three when that one is June or December, whose interest the demo payroll
// accumulated already, so its sending could not be undone).
function closedMonth() {
  const d = new Date();
  d.setDate(1);
  d.setMonth(d.getMonth() - 2);
  if (d.getMonth() === 5 || d.getMonth() === 11) d.setMonth(d.getMonth() - 1);
  return { ano: String(d.getFullYear()), mes: String(d.getMonth() + 1).padStart(2, '0') };
}

async function send(w) {
  await w.getByRole('button', { name: 'Enviar a Nómina' }).click();
  const asked = await answer(w, 'Enviar a Nómina', 'Sí');
  assert.match(asked, /^¿Enviar a nómina los intereses de \d+ ahorros por [\d,]+ en el periodo 01\/01 \d{4}-\d\d-01\?$/);
  assert.match(await answer(w, 'Enviar a Nómina', 'Aceptar'), /^Se enviaron a nómina los intereses de \d+ ahorros/);
}

test('Intereses a Nómina: vista previa, envío, rechazo, reverso y nuevo envío', async () => {
  const { context, page, errors } = await signInDemo(browser);
  await openMenuItem(page, 'Intereses a Nómina');
  const w = win(page, 'ZADE:WININTERESES');
  await w.waitFor();
  assert.equal(await w.locator('.win-caption').textContent(), 'Intereses de Ahorros a Nómina');

  const { ano, mes } = closedMonth();
  await typeInto(w, '?CPR:TIPO_NOM', '01');
  await typeInto(w, '?CPR:CLASE_NOM', '01');
  await typeInto(w, '?CPR:ANO', ano);
  await typeInto(w, '?CPR:MES', mes);
  await typeInto(w, '?CPR:PERIODO', '01');
  assert.match(await control(w, '?LOC:FECHAS').textContent(), /^Del 01\.\d\d\.\d{4} al \d\d\.\d\d\.\d{4}$/);

  await w.getByRole('button', { name: 'Vista Previa' }).click();
  const setup = win(page, 'O_GETDEV');
  await setup.waitFor();
  await control(setup, '?KRF:DESTINO').selectOption({ label: 'Impresora' });
  await setup.getByRole('button', { name: 'Aceptar' }).click();
  const preview = win(page, 'VISTAPREVIA');
  await preview.waitFor({ timeout: 60000 });
  await preview.locator('.preview-page img').waitFor();
  await shot(page, 'intereses-vista-previa');
  await control(preview, '?Close').click();
  await preview.waitFor({ state: 'detached' });

  await send(w);
  await w.getByRole('button', { name: 'Enviar a Nómina' }).click();
  assert.match(await answer(w, 'Atencion', 'Aceptar'), /ya fueron enviados a nómina/);

  await w.getByRole('button', { name: 'Deshacer Envío' }).click();
  await answer(w, 'Deshacer Envío', 'Sí');
  assert.match(await answer(w, 'Deshacer Envío', 'Aceptar'), /^Se deshizo el envío de intereses .*: \d+ novedades borradas$/);

  await send(w);
  assert.deepEqual(errors, []);
  await context.close();
});
