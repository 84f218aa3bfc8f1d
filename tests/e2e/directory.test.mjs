// Signing in with an account of the company's directory (the slapd that run.sh starts): the
// account's group gives its tree, its name is shown, and a wrong password reads as any other.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, submitSignIn, win } from './helpers.mjs';

const url = process.env.ZADE_URL;
const directory = process.env.ZADE_DIRECTORY === '1';

let browser;
before(async () => { if (directory) browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

const signInPage = (user, password) => submitSignIn(browser, url, user, password);

test('una cuenta del directorio ingresa con los derechos de su grupo', { skip: !directory && 'sin slapd' }, async () => {
  const wrong = await signInPage('luisa', 'otra-clave');
  await wrong.page.locator('#signin-error', { hasText: 'Usuario o clave incorrectos.' }).waitFor();
  await wrong.context.close();

  const { context, page, errors } = await signInPage('luisa', 'clave-luisa');
  const tree = win(page, 'XKHEM:TREEAPP');
  await tree.waitFor();
  assert.equal(await page.locator('#user-name').textContent(), 'Luisa Gómez');
  // Her directory group "nomina-consulta" carries the group CON, which may open the classes alone.
  assert.deepEqual(await tree.locator('.list.flat tbody td').allTextContents(), ['Ahorros', 'Registro', 'Clases de Ahorros']);
  await tree.getByRole('button', { name: 'Expandir Todo' }).click();
  await tree.locator('.list.tree tbody tr').filter({ hasText: 'Clases de Ahorros' }).dblclick();
  // This company has no savings sending yet: the tree says so before it opens the item.
  await page.getByRole('button', { name: 'Aceptar' }).click();
  await win(page, 'TNHE:BRWCHE').waitFor();
  assert.deepEqual(errors, []);
  await context.close();
});
