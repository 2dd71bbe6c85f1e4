(() => {
  'use strict';
  const channel = window.webkit.messageHandlers.vandorelle;
  const line = () => document.getElementById('search-box');
  const isPill = (node) => node.nodeType === Node.ELEMENT_NODE && node.classList.contains('tag');

  // The editor keeps a typed space that nothing follows yet as a no-break
  // space (a plain one there would be dropped by the next keystroke); the
  // payload carries the spaces the user typed.
  const textOf = (node) => (node.textContent || '').replace(/\u00a0/g, ' ');
  // Text before the first pill is free text; text after a pill is its value.
  function serialise(el) {
    const payload = { free_text: '', tags: [] };
    for (const node of el.childNodes) {
      if (isPill(node)) {
        payload.tags.push([node.getAttribute('data-field') || '', '']);
      } else if (payload.tags.length === 0) {
        payload.free_text += textOf(node);
      } else {
        payload.tags[payload.tags.length - 1][1] += textOf(node);
      }
    }
    return payload;
  }
  function send(el) {
    channel.postMessage(JSON.stringify({ seq: 0, type: 'input', action: 'search-changed', arg: '',
                                         value: JSON.stringify(serialise(el)) }));
  }
  // The last caret in the line: moving the focus to the field selector
  // leaves the page without a selection, and focusing the line again would
  // put the caret at its start.
  let caret = null;
  function keepCaret() {
    const selection = window.getSelection();
    if (selection.rangeCount === 0) return;
    const el = line();
    caret = el && el.contains(selection.anchorNode) ? selection.getRangeAt(0).cloneRange() : null;
  }
  // The selection's own event comes late: an edit followed at once by a
  // move to the selector would leave the caret of the edit before.
  document.addEventListener('selectionchange', keepCaret);
  document.addEventListener('keyup', keepCaret, true);
  document.addEventListener('focusout', (event) => { if (event.target === line()) keepCaret(); }, true);
  function caretInLine(el) {
    const selection = window.getSelection();
    if (selection.rangeCount > 0 && el.contains(selection.anchorNode)) return selection.getRangeAt(0).cloneRange();
    if (caret && el.contains(caret.startContainer)) return caret;
    const end = document.createRange();
    end.selectNodeContents(el);
    end.collapse(false);
    return end;
  }
  // The field is only ever a text: it becomes the pill's attribute and text.
  function insertPill(field) {
    const el = line();
    if (!el) return;
    const range = caretInLine(el);
    el.focus();
    const selection = window.getSelection();
    const pill = document.createElement('span');
    pill.className = 'tag';
    pill.setAttribute('contenteditable', 'false');
    pill.setAttribute('data-field', field);
    pill.textContent = field + ':';
    range.deleteContents();
    range.insertNode(pill);
    const space = document.createTextNode('\u00a0');
    pill.after(space);
    const caret = document.createRange();
    caret.setStart(space, space.length);
    caret.collapse(true);
    selection.removeAllRanges();
    selection.addRange(caret);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  }
  function clear() {
    const el = line();
    if (!el) return;
    el.replaceChildren();
    el.dispatchEvent(new Event('input', { bubbles: true }));
  }

  // The line is one line. Enter adds nothing; what is pasted or dropped
  // comes in as plain text with its line breaks turned into spaces.
  const inLine = (event) => { const el = line(); return el !== null && el.contains(event.target); };
  const insertOneLine = (text) => document.execCommand('insertText', false, text.replace(/[\r\n\u2028\u2029]+/g, ' '));
  // The clipboard's own text: the engine's paste would turn its lines into
  // blocks, and the text it offers afterwards has lost the breaks.
  document.addEventListener('paste', (event) => {
    if (!inLine(event)) return;
    event.preventDefault();
    insertOneLine(event.clipboardData.getData('text/plain'));
  });
  document.addEventListener('beforeinput', (event) => {
    if (!inLine(event)) return;
    if (event.inputType === 'insertParagraph' || event.inputType === 'insertLineBreak') {
      event.preventDefault();
    } else if (event.dataTransfer) {
      event.preventDefault();
      insertOneLine(event.dataTransfer.getData('text/plain'));
    }
  });
  document.addEventListener('input', (event) => {
    if (!(event.target instanceof Element) || event.target.id !== 'search-box') return;
    // Deleting the last character leaves the editor's line break behind, and
    // the placeholder shows only in a line without any child.
    if (event.target.textContent === '') event.target.replaceChildren();
    keepCaret();
    send(event.target);
  });
  document.addEventListener('change', (event) => {
    const select = event.target;
    if (!(select instanceof HTMLSelectElement) || !select.hasAttribute('data-search-field')) return;
    const field = select.value;
    select.value = '';
    if (field !== '') insertPill(field);
  });
  // Registered after the runtime's listener: the clear event reaches the host
  // before the emptied line does.
  document.addEventListener('click', (event) => {
    if (event.target instanceof Element && event.target.closest('[data-search-clear]')) clear();
  });
  Object.defineProperty(window, 'vandorelleSearch', { value: Object.freeze({ insertPill, clear }),
                                                      writable: false, configurable: false });
})();
