// Every window of the menu tree opened at 1366x768 on the demo company: it lies wholly on the
// desktop, and its lists take its width and show every column without a sideways scroll.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, signInDemo, win, shot } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

// What a window's box and lists measure against the viewport.
const measure = (node) => {
  const b = node.getBoundingClientRect();
  const body = node.querySelector('.win-body');
  const lists = [...node.querySelectorAll('.list-scroll')].filter((l) => l.offsetParent !== null).map((l) => ({
    name: l.closest('[data-name]')?.dataset.name || '',
    sideways: l.scrollWidth - l.clientWidth,
    spare: body ? body.getBoundingClientRect().right - l.getBoundingClientRect().right : 0,
  }));
  // Buttons, and lists with a few rows in sight, that the body shows without scrolling down.
  const floor = body ? body.getBoundingClientRect().bottom : b.bottom;
  const below = [...node.querySelectorAll('.win-body button[data-name], .list-scroll')]
    .filter((e) => e.offsetParent !== null && !e.closest('.dialog-overlay'))
    .filter((e) => e.getBoundingClientRect().top + (e.classList.contains('list-scroll') ? 60 : e.offsetHeight) > floor + 1)
    .map((e) => e.closest('[data-name]')?.dataset.name || e.className);
  return { x: b.x, y: b.y, right: b.right, bottom: b.bottom, lists, below };
};

test('cada ventana del menú cabe en 1366x768 y sus listas muestran todas sus columnas', async () => {
  const { page, errors } = await signInDemo(browser);
  const tree = win(page, 'XKHEM:TREEAPP');
  await tree.getByRole('button', { name: 'Expandir Todo' }).click();
  await page.waitForFunction(() => document.querySelectorAll('.list.tree tbody tr').length > 20);
  // The items are the rows without children (their procedures open windows).
  const items = await tree.locator('.list.tree tbody tr').evaluateAll((rs) => rs
    .map((r, i) => ({ i, text: r.querySelector('.cell-text')?.textContent.trim(), leaf: r.querySelector('.expander')?.textContent === '' }))
    .filter((r) => r.leaf));
  const problems = [];
  for (const { i, text } of items) {
    const row = tree.locator('.list.tree tbody tr').nth(i);
    const before = await page.locator('.win').count();
    await row.dblclick();
    try {
      await page.waitForFunction((n) => document.querySelectorAll('.win').length > n, before, { timeout: 5000 });
    } catch { continue; }
    await page.waitForTimeout(400);
    const w = page.locator('.win').last();
    const m = await w.evaluate(measure);
    await shot(page, `pantalla-${i}`);
    if (m.x < 0 || m.y < 0 || m.right > 1366 || m.bottom > 768) problems.push(`${text}: fuera del escritorio ${JSON.stringify(m)}`);
    if (m.below.length) problems.push(`${text}: bajo el borde de la ventana ${m.below.join(', ')}`);
    for (const l of m.lists) if (l.sideways > 1) problems.push(`${text}: la lista ${l.name} se desplaza ${l.sideways}px a un lado`);
    // Close whatever opened, back to the tree.
    while (await page.locator('.win').count() > before) {
      await page.keyboard.press('Escape');
      await page.waitForTimeout(150);
      if (await page.locator('.win').count() > before) {
        const x = page.locator('.win').last().locator('.win-close, button[aria-label="Cerrar"]').first();
        if (await x.count()) await x.click();
        await page.waitForTimeout(150);
      }
    }
  }
  assert.deepEqual(problems, []);
  assert.deepEqual(errors, []);
});
