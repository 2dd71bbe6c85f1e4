// Every visible text of the page against what is drawn behind it, by the WCAG 2
// contrast ratio: the texts that fall short of AA (4.5:1, 3:1 for large text).
// Placeholders count as text; disabled controls do not. The engine draws the
// face of a select itself, whatever its style says: the host reads those
// faces' colours off a snapshot (`face`) and hands them to `failures`.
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
  const faces = () => [...document.querySelectorAll('#main select')].filter((el) => shown(el) && !disabled(el));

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
    // Scrolls the i-th select into view; a point of its face beside its text,
    // or null past the last one.
    face(i) {
      const el = faces()[i];
      if (!el) return null;
      el.scrollIntoView({ block: 'center' });
      const r = el.getBoundingClientRect();
      return [Math.round(r.left + 4), Math.round(r.top + r.height / 2)];
    },
    // `faceColours`: what the snapshot showed at each face's point. A select's
    // options are left out: their list is a popup that the toolkit draws in
    // its own colours.
    failures(faceColours) {
      const failures = [];
      for (const el of document.querySelectorAll('#main *')) {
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
