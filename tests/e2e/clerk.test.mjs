// A clerk's day on the demo company at 1366x768, by mouse and by keyboard: the register keeps
// the plan clicked while the wheel turns and "Cambiar" opens that plan; sorted by name its
// locator finds an employee by the surname typed; the initial balances locate as the code is
// typed, and a form opened with Enter takes the figure typed in place of the old one and goes
// on to "Aceptar". (The questions before the bulk actions are walked in collective.test.mjs
// and treasury.test.mjs.)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, signInDemo, win, control, rows, selectedRow, openMenuItem, rowCells } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

const activeIn = (page, procedure) => page.evaluate(
  (p) => {
    const a = document.activeElement;
    return a && a.closest('.win')?.dataset.procedure === p ? a.closest('[data-name]')?.dataset.name || a.tagName : '';
  },
  procedure);

test('registro: la rueda no mueve la selección, Cambiar abre el plan elegido, localizar por nombre', async () => {
  const { page, errors } = await signInDemo(browser);
  await openMenuItem(page, 'Registro de Ahorro');
  const register = win(page, 'TNHE:BRWAHE');
  await register.waitFor();
  await rows(register).nth(12).waitFor();

  // The second row clicked, then five notches of the wheel over the list.
  await rows(register).nth(1).click();
  await register.locator('.list tbody tr.sel[data-row="1"]').waitFor();
  const chosen = await rowCells(rows(register).nth(1));
  const list = register.locator('.list-scroll').first();
  await list.hover();
  for (let i = 0; i < 5; i += 1) await page.mouse.wheel(0, 100);
  await register.locator('.list tbody tr[data-row="0"]').waitFor({ state: 'detached' });
  // The highlight stayed on the plan clicked, out of sight now.
  assert.equal(await selectedRow(register).count(), 0);

  // "&Cambiar" with Alt+C opens that plan, with the cursor in the form's first field.
  await page.keyboard.press('Alt+c');
  const form = win(page, 'TNHE:FRMAHE');
  await form.waitFor();
  assert.equal((await control(form, '?AHE:N_AHORRO').inputValue()).trim(), chosen['Numero del Ahorro']);
  const focused = await activeIn(page, 'TNHE:FRMAHE');
  assert.ok(focused.startsWith('?'), `el cursor está en ${focused}`);
  await page.keyboard.press('Escape');
  await form.waitFor({ state: 'detached' });
  // Back in the list, the plan is in sight and still highlighted.
  await selectedRow(register).filter({ hasText: chosen['Numero del Ahorro'] }).waitFor();

  // "Nombre y Apellido": its arrow, backwards on a second click, and the locator finds by name.
  const head = register.locator('thead th', { hasText: 'Nombre y Apellido' });
  await head.click();
  await head.locator('.sort-arrow', { hasText: '▲' }).waitFor();
  await head.click();
  await head.locator('.sort-arrow', { hasText: '▼' }).waitFor();
  await head.click();
  await head.locator('.sort-arrow', { hasText: '▲' }).waitFor();
  const locator = control(register, '?AHE:EMPLEADO');
  await assert.doesNotReject(locator.and(page.locator(':enabled')).waitFor());
  const target = await rowCells(rows(register).nth(6));
  // The heading carries its arrow now.
  const names = Object.entries(target).find(([k]) => k.startsWith('Nombre y Apellido'))[1];
  const surname = names.split(' ')[0];
  // Typed in lower case and without its accents (the ñ stays a letter of its own).
  const typed = surname.toLowerCase().normalize('NFD').replace(/[\u0301\u0308]/g, '').normalize('NFC');
  await locator.click();
  await locator.fill('');
  await page.keyboard.type(typed);
  await page.waitForFunction(([p, s]) => {
    const r = document.querySelector(`.win[data-procedure="${p}"] .list tbody tr.sel`);
    return r && r.textContent.toLowerCase().normalize('NFD').replace(/[\u0301\u0308]/g, '').normalize('NFC').includes(s);
  }, ['TNHE:BRWAHE', typed]);
  // Sorted by another column the locator says why it does not work.
  await register.locator('thead th', { hasText: 'Concepto' }).click();
  await locator.and(page.locator(':disabled')).waitFor();
  assert.match(await locator.getAttribute('title'), /ordenada por "Concepto"/);
  assert.deepEqual(errors, []);
});

// Folded as the search compares: lower case, no accents, ñ as n.
const fold = (t) => t.toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '');

test('registro y empleados: Buscar nombre encuentra cualquier parte del apellido o los nombres', async () => {
  const { page, errors } = await signInDemo(browser);
  await openMenuItem(page, 'Registro de Ahorro');
  const register = win(page, 'TNHE:BRWAHE');
  await register.waitFor();
  await rows(register).nth(3).waitFor();
  const names = Object.entries(await rowCells(rows(register).nth(3))).find(([k]) => k.startsWith('Nombre y Apellido'))[1];
  // The middle of the surname, in capitals and without its accents.
  const surname = names.trim().split(' ')[0];
  const part = fold(surname).slice(1, -1).toUpperCase();
  const search = control(register, '?Buscar');
  await search.click();
  await page.keyboard.type(part);
  const foot = register.locator('.list-foot');
  await register.locator('.list-foot', { hasText: `encontrado con "${part}"` }).waitFor();
  for (const r of await rows(register).allTextContents()) assert.ok(fold(r).includes(fold(part)), r);
  // A wildcard typed is a character like any other: nobody's name holds "%".
  await search.fill('%');
  await register.locator('.list-foot', { hasText: '0 encontrados' }).waitFor();
  assert.equal(await rows(register).count(), 0);
  await search.fill('');
  await rows(register).nth(3).waitFor();
  assert.doesNotMatch(await foot.textContent(), /encontrado/);

  // The employee lookup searches the same way.
  await control(register, '?Button6').click();
  const lookup = win(page, 'CO2:SLCEMP');
  await lookup.waitFor();
  await control(lookup, '?Buscar').click();
  await page.keyboard.type(fold(surname));
  await lookup.locator('.list-foot', { hasText: 'encontrado' }).waitFor();
  for (const r of await rows(lookup).allTextContents()) assert.ok(fold(r).includes(fold(surname)), r);
  assert.ok(await rows(lookup).count() > 0);
  assert.deepEqual(errors, []);
});

test('saldos iniciales: el localizador sigue lo que se escribe, el formulario por teclado reemplaza el valor', async () => {
  const { page, errors } = await signInDemo(browser);
  await openMenuItem(page, 'Saldos Iniciales');
  const balances = win(page, 'TNHE:BRWAHEINI');
  await balances.waitFor();
  await rows(balances).nth(8).waitFor();
  const target = await rowCells(rows(balances).nth(8));

  // The new window's cursor is in its locator; the code typed positions the list, no Enter.
  assert.equal(await activeIn(page, 'TNHE:BRWAHEINI'), '?AHE:EMPLEADO');
  await page.keyboard.type(target.Empleado);
  await selectedRow(balances).filter({ hasText: target.Empleado }).waitFor();
  const plan = await rowCells(selectedRow(balances));

  // Enter on the list opens the plan's form; typing replaces the balance shown.
  await page.keyboard.press('Tab');  // from the locator on to the list
  await page.waitForFunction(() => document.activeElement?.closest('.list')?.dataset.name === '?LIST');
  await page.keyboard.press('Enter');
  const form = win(page, 'TNHE:FRMAHEINI');
  await form.waitFor();
  await page.waitForFunction(() => document.activeElement?.dataset.name === '?AHE:ACUMULADO');
  await page.keyboard.type('777000');
  assert.equal((await control(form, '?AHE:ACUMULADO').inputValue()).trim(), '777000');
  // Enter in the last field goes on to "Aceptar", and Enter there saves.
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.activeElement?.dataset.name === '?OK');
  await page.keyboard.press('Enter');
  await form.waitFor({ state: 'detached' });
  const saved = balances.locator('.list tbody tr', { hasText: plan['Numero del Ahorro'] });
  await saved.filter({ hasText: '777,000' }).first().waitFor();
  assert.deepEqual(errors, []);
});

// The names of the controls Tab visits from the window's first one, once round.
async function tabRound(page, procedure, presses) {
  const seen = [];
  for (let i = 0; i < presses; i += 1) {
    await page.keyboard.press('Tab');
    seen.push(await activeIn(page, procedure));
  }
  return seen;
}

test('Tab llega a cada control de la ventana del clasificado', async () => {
  const { page, errors } = await signInDemo(browser);
  await openMenuItem(page, 'Clasificado');
  const selection = win(page, 'TNHE:WINCLAAHORRO');
  await rows(selection).first().waitFor();
  const wanted = await selection.locator('.win-body button[data-name]:not([disabled]), .win-body input:not([disabled])')
    .evaluateAll((xs) => xs.filter((x) => !x.closest('[inert]') && x.offsetParent !== null).map((x) => x.dataset.name));
  const seen = await tabRound(page, 'TNHE:WINCLAAHORRO', wanted.length + 4);
  for (const name of wanted) assert.ok(seen.includes(name), `${name} no se alcanza con Tab: ${seen.join(', ')}`);
  assert.deepEqual(errors, []);
});

test('Tab llega a la lista de préstamos y a los botones de la selección de extractos', async () => {
  const { page, errors } = await signInDemo(browser);
  await openMenuItem(page, 'Extractos');
  const selection = win(page, 'ZADE:WINEXTAHORRO');
  await rows(selection).first().waitFor();
  await control(selection, '?LOC:INC_MSP').check();
  await selection.getByRole('tab', { name: 'Préstamos' }).click();
  await selection.locator('[data-name="?LISTCMP"] tbody tr').first().waitFor();
  const wanted = await selection.locator('.win-body button[data-name]:not([disabled]), .win-body input:not([disabled])')
    .evaluateAll((xs) => xs.filter((x) => !x.closest('[inert]') && x.offsetParent !== null).map((x) => x.dataset.name));
  wanted.push('?LISTCMP');
  const seen = await tabRound(page, 'ZADE:WINEXTAHORRO', wanted.length + 6);
  for (const name of wanted) assert.ok(seen.includes(name), `${name} no se alcanza con Tab: ${seen.join(', ')}`);
  // Space marks the loan class under the cursor as Enter does.
  await selection.locator('[data-name="?LISTCMP"] tbody tr').first().click();
  await page.keyboard.press('Space');
  await selection.locator('[data-name="?LISTCMP"] tbody tr').first().filter({ hasText: '✔' }).waitFor();
  assert.deepEqual(errors, []);
});
