#include "app/ui/page_scripts.hpp"

namespace vandorelle::ui::page_scripts {

const std::string_view kRuntime = R"JS((() => {
  'use strict';
  const EVENTS = { click: 'click', input: 'input', change: 'change', keydown: 'keydown',
                   blur: 'focusout', focus: 'focusin', contextmenu: 'contextmenu' };
  const channel = window.webkit.messageHandlers.vandorelle;
  const lastEdit = new WeakMap();  // field -> number of its latest input/change event
  let seq = 0;
  let quiet = false;               // focus changes made by the runtime itself are not reported

  const mount = () => document.getElementById('main');
  const nodeAt = (path) => {
    let node = mount();
    for (const i of path) node = node.childNodes[i];
    return node;
  };
  const isField = (el) => el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement ||
                          el instanceof HTMLSelectElement || el instanceof HTMLOptionElement;
  const isProperty = (el, name) => isField(el) && (name === 'value' || name === 'checked' || name === 'selected');
  const hasCaret = (el) => (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) &&
                           typeof el.selectionStart === 'number';

  // Controlled fields: the state's text is written into the field, except while
  // the field has focus and one of its own edits has not been answered yet.
  function setProperty(el, name, value, ack) {
    if (name !== 'value') {
      el[name] = value !== null;
      return;
    }
    const text = value === null ? '' : value;
    if (el === document.activeElement && (lastEdit.get(el) || 0) > ack) return;
    if (el.value === text) return;
    if (el === document.activeElement && hasCaret(el)) {
      const start = el.selectionStart, end = el.selectionEnd, dir = el.selectionDirection;
      el.value = text;
      el.setSelectionRange(Math.min(start, text.length), Math.min(end, text.length), dir);
    } else {
      el.value = text;
    }
  }
  function setAttribute(el, name, value, ack) {
    if (isProperty(el, name)) setProperty(el, name, value, ack);
    else el.setAttribute(name, value);
  }
  function removeAttribute(el, name, ack) {
    if (isProperty(el, name)) setProperty(el, name, null, ack);
    else el.removeAttribute(name);
  }
  function build(spec, mounted) {
    if (typeof spec === 'string') return document.createTextNode(spec);
    const [tag, attrs, kids] = spec;
    const el = document.createElement(tag);
    for (let i = 0; i < attrs.length; i += 2) {
      if (!isProperty(el, attrs[i])) el.setAttribute(attrs[i], attrs[i + 1]);
    }
    for (const kid of kids) el.appendChild(build(kid, mounted));
    // After the children, so that a select finds its options.
    for (let i = 0; i < attrs.length; i += 2) {
      if (isProperty(el, attrs[i])) setProperty(el, attrs[i], attrs[i + 1], Infinity);
    }
    if (el.hasAttribute('data-autofocus')) mounted.push(el);
    return el;
  }
  function run(op, ack, mounted) {
    const node = nodeAt(op[1]);
    switch (op[0]) {
      case 't': node.nodeValue = op[2]; break;
      case 'a': setAttribute(node, op[2], op[3], ack); break;
      case 'r': removeAttribute(node, op[2], ack); break;
      case 'i': node.insertBefore(build(op[3], mounted), node.childNodes[op[2]] || null); break;
      case 'd': node.removeChild(node.childNodes[op[2]]); break;
      case 'm': {
        const child = node.childNodes[op[2]];
        const rest = op[3] >= op[2] ? op[3] + 1 : op[3];
        node.insertBefore(child, node.childNodes[rest] || null);
        break;
      }
      case 'x': node.parentNode.replaceChild(build(op[2], mounted), node); break;
      case 'c': {
        // Markup of the page's own serialiser, as in the first render.
        const t = document.createElement('template');
        t.innerHTML = op[2];
        mounted.push(...t.content.querySelectorAll('[data-autofocus]'));
        node.replaceChildren(t.content);
        break;
      }
      default: throw new Error('unknown patch operation');
    }
  }

  // A focused element that is moved loses focus without any event: give it
  // back with its caret.
  function apply(json, ack) {
    const ops = JSON.parse(json);
    const active = document.activeElement;
    const caret = hasCaret(active) ? [active.selectionStart, active.selectionEnd, active.selectionDirection] : null;
    const mounted = [];
    quiet = true;
    try {
      for (const op of ops) run(op, ack, mounted);
      if (active && active !== document.body && active.isConnected && document.activeElement !== active) {
        active.focus({ preventScroll: true });
        if (caret) active.setSelectionRange(caret[0], caret[1], caret[2]);
      }
    } finally {
      quiet = false;
    }
    const wanted = mounted.filter((el) => el.isConnected).pop();
    if (wanted) wanted.focus();
    return ops.length;
  }

  function boundElement(target, type) {
    const root = mount();
    for (let el = target instanceof Element ? target : target.parentElement; el && el !== root; el = el.parentElement) {
      if (el.hasAttribute('data-on-' + type)) return el;
      if (type === 'click' && el.hasAttribute('data-stop-click')) return null;
    }
    return null;
  }
  function pathOf(el) {
    const root = mount();
    const path = [];
    for (let node = el; node !== root; node = node.parentNode) {
      path.unshift(Array.prototype.indexOf.call(node.parentNode.childNodes, node));
    }
    return path;
  }
  function valueOf(el) {
    if (el instanceof HTMLInputElement && (el.type === 'checkbox' || el.type === 'radio')) return String(el.checked);
    if (isField(el)) return el.value;
    if (el.isContentEditable) return el.textContent;
    return '';
  }
  for (const [type, domType] of Object.entries(EVENTS)) {
    document.addEventListener(domType, (event) => {
      // The page never navigates: links only report their binding.
      if (type === 'click' && event.target instanceof Element && event.target.closest('a')) event.preventDefault();
      if (quiet && (type === 'blur' || type === 'focus')) return;
      const el = boundElement(event.target, type);
      if (!el) return;
      if (type === 'contextmenu') event.preventDefault();
      const number = ++seq;
      if (type === 'input' || type === 'change') lastEdit.set(el, number);
      channel.postMessage(JSON.stringify({
        seq: number, type, action: el.getAttribute('data-on-' + type), arg: el.getAttribute('data-arg') || '',
        value: valueOf(el), key: typeof event.key === 'string' ? event.key : '',
        x: typeof event.clientX === 'number' ? event.clientX : 0,
        y: typeof event.clientY === 'number' ? event.clientY : 0,
        path: pathOf(el) }));
    });
  }

  Object.defineProperty(window, 'vandorelle', { value: Object.freeze({ apply }), writable: false, configurable: false });
  const first = mount() && mount().querySelector('[data-autofocus]');
  if (first) first.focus();
})();
)JS";

const std::string_view kZoomBlock = R"JS((() => {
  'use strict';
  window.addEventListener('wheel', (event) => { if (event.ctrlKey) event.preventDefault(); }, { passive: false });
  window.addEventListener('keydown', (event) => {
    if ((event.ctrlKey || event.metaKey) && ['+', '-', '=', '0'].includes(event.key)) event.preventDefault();
  });
})();
)JS";

const std::string_view kSearch = R"JS((() => {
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

  document.addEventListener('input', (event) => {
    if (!(event.target instanceof Element) || event.target.id !== 'search-box') return;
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
)JS";

const std::string_view kChatWatchers = R"JS((() => {
  'use strict';
  const channel = window.webkit.messageHandlers.vandorelle;
  const report = (action, value) => channel.postMessage(JSON.stringify({ seq: 0, type: 'report', action, value }));
  const onChildListChanges = (bind) => {
    bind();
    new MutationObserver(bind).observe(document.body, { childList: true, subtree: true });
  };

  // Older messages: the sentinel at the top of the thread came into view.
  // The engine leaves the end padding of a bottom-up scroller out of its
  // scroll range, so at the very top the sentinel stays just out of sight:
  // it is watched against its thread with a margin above, not the viewport.
  const onOlder = (entries) => {
    for (const e of entries) if (e.isIntersecting) report('chat-older-sentinel', 'true');
  };
  let older = null;
  let olderRoot;
  let sentinel = null;
  onChildListChanges(() => {
    const el = document.getElementById('chat-older-sentinel');
    if (el === sentinel) return;
    if (older && sentinel) older.unobserve(sentinel);
    sentinel = el;
    if (!el) return;
    const root = el.closest('.chat-scroll');
    if (!older || root !== olderRoot) {
      if (older) older.disconnect();
      olderRoot = root;
      older = new IntersectionObserver(onOlder, { root, rootMargin: '48px 0px 0px 0px' });
    }
    older.observe(el);
  });

  // Unread bubbles that came into view, each by its message id.
  const unread = new IntersectionObserver((entries) => {
    for (const e of entries) {
      const id = e.isIntersecting ? e.target.getAttribute('data-unread-id') : null;
      if (id) report('chat-unread-seen', id);
    }
  }, { threshold: 0.01 });
  const rebindUnread = () => {
    for (const el of document.querySelectorAll('[data-unread-id]')) {
      unread.unobserve(el);
      unread.observe(el);
    }
  };
  rebindUnread();
  new MutationObserver(rebindUnread).observe(document.body,
      { childList: true, subtree: true, attributes: true, attributeFilter: ['data-unread-id'] });

  // The reply field grows with its text; its style bounds the height. An
  // empty field that was never fitted already has its least height: fitting
  // it would only lay the page out twice, as it does when a conversation opens.
  const fit = (el) => {
    if (el.value === '' && el.style.height === '') return;
    el.style.height = 'auto';
    el.style.height = el.scrollHeight + 'px';
  };
  let field = null;
  onChildListChanges(() => {
    const el = document.getElementById('composer-input');
    if (el === field) return;
    field = el;
    if (!el) return;
    el.addEventListener('input', () => fit(el));
    el.addEventListener('focus', () => fit(el));
    fit(el);
  });

  // Whether the composer has focus. A press on a part of the panel that
  // cannot take focus (a chip, the gaps) keeps it focused and gives the
  // focus back to the reply field.
  let pressInPanel = false;
  document.addEventListener('mousedown', (event) => {
    const panel = document.getElementById('composer-panel');
    pressInPanel = !!panel && panel.contains(event.target);
  }, true);
  const reportFocus = () => setTimeout(() => {
    const panel = document.getElementById('composer-panel');
    if (!panel) return;
    let inside = panel.contains(document.activeElement);
    if (!inside && pressInPanel) {
      const input = document.getElementById('composer-input');
      if (input) input.focus();
      inside = true;
    }
    report('composer-focus', String(inside));
  }, 0);
  let panel = null;
  onChildListChanges(() => {
    const el = document.getElementById('composer-panel');
    if (el === panel) return;
    panel = el;
    if (!el) return;
    el.addEventListener('focusin', () => report('composer-focus', 'true'));
    el.addEventListener('focusout', reportFocus);
  });
})();
)JS";

const std::string_view kApplyCall = "return window.vandorelle.apply(ops, ack);";

}  // namespace vandorelle::ui::page_scripts
