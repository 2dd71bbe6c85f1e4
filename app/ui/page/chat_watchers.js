(() => {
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
