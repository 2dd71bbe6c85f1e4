// Every visible text of the page against what is drawn behind it, by the WCAG 2
// contrast ratio: the texts that fall short of AA (4.5:1, 3:1 for large text).
// Placeholders count as text; disabled controls do not. The engine draws the
// face of a select itself, whatever its style says: the host reads those
// faces' colours off a snapshot (`face`) and hands them to `failures`.
// `controls`, `aim`, `focused` and `within` let the host measure each control
// under the pointer and with the keyboard focus.
window.vandorelleContrast = (() => {
  'use strict';
  // The colours at rest, not halfway through a fade.
  const still = document.createElement('style');
  still.textContent = '* { transition: none !important; animation: none !important; }';
  document.head.appendChild(still);
  const WHITE = { r: 255, g: 255, b: 255, a: 1 };
  const parse = (css) => {
    const m = /^rgba?\(([^)]*)\)$/.exec(css);
    if (!m) return null;
    const p = m[1].split(/[\s,/]+/).filter((s) => s !== '').map(Number);
    return { r: p[0], g: p[1], b: p[2], a: p.length > 3 ? p[3] : 1 };
  };
  // `top` drawn with its alpha over the opaque `bottom`.
  const over = (top, bottom) => ({
    r: top.r * top.a + bottom.r * (1 - top.a),
    g: top.g * top.a + bottom.g * (1 - top.a),
    b: top.b * top.a + bottom.b * (1 - top.a),
    a: 1,
  });
  const channel = (v) => {
    const s = v / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  const luminance = (c) => 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
  const ratio = (x, y) => {
    const [hi, lo] = [luminance(x), luminance(y)].sort((p, q) => q - p);
    return (hi + 0.05) / (lo + 0.05);
  };
  const hex = (c) => '#' + [c.r, c.g, c.b].map((v) => Math.round(v).toString(16).padStart(2, '0')).join('');

  // The pixel under a glyph, with the glyph (`text`) or without: each element's
  // background from the root down, each one's opacity applied to all it
  // draws over what lay below it.
  function paint(chain, i, backdrop, text) {
    const style = getComputedStyle(chain[i]);
    let pixel = over(parse(style.backgroundColor) || WHITE, backdrop);
    if (i > 0) pixel = paint(chain, i - 1, pixel, text);
    else if (text) pixel = over(text, pixel);
    return over({ ...pixel, a: Number(style.opacity) }, backdrop);
  }
  const ancestors = (el) => {
    const chain = [];
    for (let node = el; node; node = node.parentElement) chain.push(node);
    return chain;
  };
  const large = (style) => {
    const size = parseFloat(style.fontSize);
    return size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
  };
  const describe = (el) => el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') +
      (el.classList.length ? '.' + [...el.classList].join('.') : '') +
      (el.getAttribute('data-on-click') ? `[data-on-click=${el.getAttribute('data-on-click')}]` : '');

  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility === 'visible';
  const disabled = (el) => el.closest(':disabled') !== null;
  const ownText = (el) => [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE)
                                             .map((n) => n.textContent).join('');
  // What is measured: the whole page, or one control and what it holds.
  let scope = null;
  const inScope = (el) => scope === null || scope.contains(el);
  const faces = () => [...document.querySelectorAll('#main select')].filter((el) => shown(el) && !disabled(el) &&
                                                                             inScope(el));
  // The controls that change their look under the pointer or the keyboard
  // focus, in page order.
  let controls = [];
  let tabs = 0;
  document.addEventListener('keydown', (event) => { if (event.key === 'Tab') tabs += 1; }, true);
  const interactive = 'button, select, a, input, textarea, [contenteditable="true"], [tabindex]';

  // `chain`: the element and the ancestors it is drawn on, over `backdrop`.
  function check(failures, el, text, colour, style, chain = ancestors(el), backdrop = WHITE) {
    const fg = parse(colour);
    const bg = chain.length ? paint(chain, chain.length - 1, backdrop, null) : backdrop;
    const need = large(style) ? 3 : 4.5;
    const got = fg ? ratio(chain.length ? paint(chain, chain.length - 1, backdrop, fg) : over(fg, bg), bg) : 0;
    if (got < need) {
      failures.push({ element: describe(el), text: text.trim().slice(0, 40), ratio: Math.round(got * 100) / 100,
                      need, colour: fg ? hex(fg) : colour, background: hex(bg) });
    }
  }
  function checkTexts(failures, el) {
    const style = getComputedStyle(el);
    const text = ownText(el);
    if (text.trim() !== '') check(failures, el, text, style.color, style);
    const before = getComputedStyle(el, '::before');
    if (/^".+"$/.test(before.content)) check(failures, el, before.content.slice(1, -1), before.color, before);
    const empty = (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) && el.value === '';
    if (empty && el.placeholder) {
      const placeholder = getComputedStyle(el, '::placeholder');
      check(failures, el, el.placeholder, placeholder.color, placeholder);
    }
  }

  return Object.freeze({
    // Lists the page's enabled controls afresh; their number.
    controls() {
      controls = [...document.querySelectorAll('#main *')].filter((el) => el.matches(interactive) && shown(el) &&
                                                                          !disabled(el));
      return controls.length;
    },
    // Scrolls the i-th control into view; the point at its centre, or null
    // once it is gone.
    aim(i) {
      const el = controls[i];
      if (!el || !el.isConnected || !shown(el)) return null;
      el.scrollIntoView({ block: 'center', inline: 'center' });
      const r = el.getBoundingClientRect();
      const [x, y] = [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
      // Under an open menu's overlay nothing else can be pointed at.
      return el.contains(document.elementFromPoint(x, y)) ? [x, y] : null;
    },
    hovered(i) { return controls[i].matches(':hover'); },
    // The place of the focused element among the controls, or -1.
    focused() { return controls.indexOf(document.activeElement); },
    // Tab keys the page has seen go down.
    tabs() { return tabs; },
    // Measures only the i-th control from now on; the whole page for -1.
    within(i) {
      scope = i < 0 ? null : controls[i] || null;
      return describe(scope || document.body);
    },
    // Scrolls the i-th select into view; a point of its face beside its text,
    // or null past the last one.
    face(i) {
      const el = faces()[i];
      if (!el) return null;
      el.scrollIntoView({ block: 'center' });
      const r = el.getBoundingClientRect();
      return [Math.round(r.left + 4), Math.round(r.top + r.height / 2)];
    },
    // Marks the i-th select that can be clicked (not under an open menu) for
    // the click that opens its list of options; false past the last one.
    mark(i) {
      const el = faces().filter((face) => {
        face.scrollIntoView({ block: 'center' });
        const r = face.getBoundingClientRect();
        return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === face;
      })[i];
      document.querySelectorAll('[data-contrast-face]').forEach((face) => face.removeAttribute('data-contrast-face'));
      if (el) {
        el.setAttribute('data-contrast-face', '');
        el.scrollIntoView({ block: 'center' });
      }
      return el !== undefined;
    },
    // `faceColours`: what the snapshot showed at each face's point. A select's
    // options are left out: their list is a popup that the toolkit draws in
    // its own colours, which the host measures on what the toolkit drew.
    failures(faceColours) {
      const failures = [];
      const all = scope === null ? document.querySelectorAll('#main *') : [scope, ...scope.querySelectorAll('*')];
      for (const el of all) {
        if (shown(el) && !disabled(el) && !(el instanceof HTMLOptionElement)) checkTexts(failures, el);
      }
      faces().forEach((select, i) => {
        const chosen = select.selectedOptions[0];
        const style = getComputedStyle(select);
        if (chosen) check(failures, select, chosen.text, style.color, style, [], parse(faceColours[i]));
      });
      return failures;
    },
  });
})(), true
