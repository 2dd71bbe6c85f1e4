(() => {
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
