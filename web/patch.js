// Patching a drawn window from its next drawing, control by control, instead of replacing it:
// an element that stays (same tag, same control name) keeps its place, its listeners, the
// caret and selection of the entry being typed in and the scroll of its box; only what
// differs is changed. A list box patches itself (it keeps its scroller); an element with a
// signature (a message box) is replaced whole when its signature changes.

function sameKind(a, b) {
  if (a.nodeType !== b.nodeType) return false;
  if (a.nodeType !== 1) return true;
  if (a.tagName !== b.tagName) return false;
  if ((a.dataset.name || '') !== (b.dataset.name || '')) return false;
  if (a.tagName === 'INPUT' && a.type !== b.type) return false;
  // A list box is its own kind, so a list never patches into another box.
  return a.classList.contains('list') === b.classList.contains('list');
}

function syncAttributes(a, b) {
  const keepDirty = a.dataset && a.dataset.dirty === '1';
  const keepTyping = a.dataset && a.dataset.typing === '1';
  for (const at of [...a.attributes]) if (!b.hasAttribute(at.name)) a.removeAttribute(at.name);
  for (const at of [...b.attributes]) if (a.getAttribute(at.name) !== at.value) a.setAttribute(at.name, at.value);
  if (keepDirty) a.dataset.dirty = '1';
  if (keepTyping) a.dataset.typing = '1';
}

function syncInput(a, b) {
  for (const p of ['disabled', 'readOnly', 'required', 'checked', 'maxLength', 'inert']) {
    if (p in b && a[p] !== b[p]) a[p] = b[p];
  }
  if ('_sent' in b) a._sent = b._sent;
  if (a.tagName === 'SELECT' || !('value' in a)) return;
  // What the user typed and has not sent stays; otherwise the server's value, keeping the
  // caret where it was in a focused entry.
  if (a.dataset.dirty === '1') return;
  if (a.value === b.value) return;
  const focused = document.activeElement === a;
  if (focused && a.dataset.typing === '1') return;
  const sel = focused && typeof a.selectionStart === 'number' ? [a.selectionStart, a.selectionEnd, a.selectionDirection] : null;
  a.value = b.value;
  if (sel) {
    try { a.setSelectionRange(Math.min(sel[0], a.value.length), Math.min(sel[1], a.value.length), sel[2]); } catch { /* no caret */ }
  }
}

export function patchNode(a, b) {
  if (a.nodeType === 3 || a.nodeType === 8) {
    if (a.nodeValue !== b.nodeValue) a.nodeValue = b.nodeValue;
    return a;
  }
  if (a._update && b._c) {
    a._update(b._c, b._ctx);
    return a;
  }
  if (b.dataset.sig !== undefined || a.dataset.sig !== undefined) {
    if (a.dataset.sig === b.dataset.sig) return a;
    a.replaceWith(b);
    return b;
  }
  syncAttributes(a, b);
  if (a.tagName === 'INPUT' || a.tagName === 'TEXTAREA') {
    syncInput(a, b);
    return a;
  }
  patchChildren(a, b);
  if (a.tagName === 'SELECT') {
    syncInput(a, b);
    if (a.selectedIndex !== b.selectedIndex) a.selectedIndex = b.selectedIndex;
  }
  return a;
}

export function patchChildren(a, b) {
  const olds = [...a.childNodes];
  const news = [...b.childNodes];
  let i = 0;
  for (; i < news.length; i++) {
    const o = olds[i];
    const n = news[i];
    if (!o) { a.appendChild(n); continue; }
    if (o === n) continue;
    if (sameKind(o, n)) patchNode(o, n);
    else a.replaceChild(n, o);
  }
  for (; i < olds.length; i++) if (olds[i].parentNode === a) olds[i].remove();
}
