// What the browser tests of the savings procedures share: Chromium, signing in to the demo
// company, the menu tree, windows by procedure name, controls by name, downloads.
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { chromium } from 'playwright-core';

export const demoUrl = process.env.ZADE_DEMO_URL;
export const demoPassword = process.env.ZADE_DEMO_PASSWORD;
// Screenshots for looking at the screens: ZADE_SHOTS=/tmp/folder.
const shots = process.env.ZADE_SHOTS || '';

export async function launch() {
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // The sandbox needs a normal user; as root Chromium runs only without it.
    chromiumSandbox: !root,
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run'],
  });
}

// A new browser context at 1366x768 that has sent the sign-in form of the server at `url`; the
// caller waits for what should follow (the menu tree, or the refusal).
export async function submitSignIn(browser, url, user, password) {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 }, locale: 'es-CO', acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  await page.getByLabel('Usuario').fill(user);
  await page.getByLabel('Clave').fill(password);
  await page.getByRole('button', { name: 'Ingresar' }).click();
  return { context, page, errors };
}

export async function signInDemo(browser) {
  const signedIn = await submitSignIn(browser, demoUrl, 'admin', demoPassword);
  await win(signedIn.page, 'XKHEM:TREEAPP').waitFor();
  return signedIn;
}

export const win = (page, procedure) => page.locator(`.win[data-procedure="${procedure}"]`);
// A control of a window by its name ("?AHE:EMPLEADO"); radios share theirs.
export const control = (w, name) => w.locator(`[data-name="${name}"]`);
export const rows = (w, list = null) => (list ? control(w, list) : w.locator('.list')).locator('tbody tr');
export const selectedRow = (w) => w.locator('.list tbody tr.sel');

export async function shot(page, name) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
}

// Starts an item of the menu tree by its text (the n-th of that text: "Ahorro Por Empleado" is
// both a query and a report).
export async function openMenuItem(page, text, n = 0) {
  const tree = win(page, 'XKHEM:TREEAPP');
  const all = tree.locator('.list.tree tbody tr');
  if (await all.count() < 20) {
    await tree.getByRole('button', { name: 'Expandir Todo' }).click();
    await page.waitForFunction(() => document.querySelectorAll('.list.tree tbody tr').length > 20);
  }
  await all.filter({ has: page.locator('.cell-text').getByText(text, { exact: true }) }).nth(n).dblclick();
}

// Types into an entry and accepts it with Enter, as a clerk does.
export async function typeInto(w, name, value) {
  const input = control(w, name);
  await input.fill(value);
  await input.press('Enter');
  // The answer may rewrite other fields (a "Hasta" corrected to its "Desde"): the next field is
  // typed once it is drawn, as a user sees it before typing on.
  await w.page().evaluate(() => window.zadeEventsAnswered && window.zadeEventsAnswered());
}

// The cells of a row as texts, by the list's column headings.
export async function rowCells(row) {
  const list = row.locator('xpath=ancestor::div[contains(@class,"list")][1]');
  const heads = await list.locator('thead tr:last-child th').allTextContents();
  const cells = await row.locator('td').allTextContents();
  return Object.fromEntries(heads.map((h, i) => [h, (cells[i] || '').trim()]));
}

// A row of a list by the text of one of its cells, waited for.
export async function rowWith(w, text) {
  const r = w.locator('.list tbody tr').filter({ has: w.page().locator('td').getByText(text, { exact: true }) });
  await r.first().waitFor();
  return r.first();
}

// Answers the message box a window shows, after checking its title.
export async function answer(w, title, button) {
  const d = w.locator('.dialog');
  await d.waitFor();
  const t = await d.locator('.dialog-title').textContent();
  const text = await d.locator('.dialog-text').textContent();
  if (title && t !== title) throw new Error(`Mensaje inesperado: ${t}: ${text}`);
  await d.getByRole('button', { name: button, exact: true }).click();
  // Gone, or another message in its place (a question and then what was done).
  await d.filter({ hasText: text }).waitFor({ state: 'detached' });
  return text;
}

// Runs `action`, which makes the page download a file, and gives its name and bytes.
export async function download(page, action) {
  const [d] = await Promise.all([page.waitForEvent('download', { timeout: 20000 }), action()]);
  const path = await d.path();
  return { name: d.suggestedFilename(), bytes: await readFile(path) };
}

// Brings a window to the front through its button on the task bar.
export async function raise(page, w) {
  const id = await w.getAttribute('data-id');
  await page.locator(`#tasks .task[data-id="${id}"]`).click();
  await page.locator(`.win.active[data-id="${id}"]`).waitFor();
}

// The accessibility engine's WCAG 2.1 A and AA rules over the page as it stands: the
// violations, each as its rule and the elements it names (none when the page passes).
const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
let axeSource = null;
export async function accessibilityViolations(page) {
  // Put in through the browser's developer channel: the page's own policy allows no inline script.
  if (!axeSource) axeSource = await readFile(axePath, 'utf8');
  if (!await page.evaluate(() => typeof window.axe === 'object')) await page.evaluate(`${axeSource}\n;true`);
  const result = await page.evaluate(() => window.axe.run(document, {
    runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
  }));
  return result.violations.map((v) => `${v.id}: ${v.nodes.slice(0, 4).map((n) => n.target.join(' ')).join(' | ')}`);
}
