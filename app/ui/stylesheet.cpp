#include "app/ui/stylesheet.hpp"

namespace vandorelle::ui {
namespace {

constexpr std::string_view kStylesheet = R"CSS(/* Themes: dark on .theme-root, light overrides with data-theme="light". */
.theme-root {
  --bg: #141518;
  --panel: #1d1f24;
  --panel-2: #24272e;
  --text: #e8eaed;
  --muted: #9aa0a6;
  --border: #33363d;
  --btn: #2b2e36;
  --btn-hover: #373b45;
  --btn-disabled: #6b7078;
  --input-bg: #24272e;
  --track: #33363d;
  --loading-bg: #24272e;
  --loading-text: #9aa0a6;
  --link: #8ab4f8;
  --unread: #81c995;
  --bubble-in: #3a3a3a;
  --accent: #2e7d32;
  --accent-hover: #37953c;
  --danger: #8b2e2e;
  --danger-hover: #a33636;
  --radius: 10px;
  --radius-lg: 16px;
  --shadow: 0 1px 2px rgba(0,0,0,0.35), 0 4px 16px rgba(0,0,0,0.18);
  --focus-ring: 0 0 0 2px rgba(129,201,149,0.45);

  height: 100%;
  display: flex;
  flex-direction: column;
  font-family: 'Segoe UI Variable Text', 'Segoe UI', system-ui, -apple-system, sans-serif;
  font-size: 14px;
  line-height: 1.45;
  background: var(--bg);
  color: var(--text);
  user-select: none;
  -webkit-user-select: none;
}

.theme-root[data-theme="light"] {
  --bg: #eef0f3;
  --panel: #ffffff;
  --panel-2: #f5f6f8;
  --text: #1b1d21;
  --muted: #5f6368;
  --border: #dcdfe4;
  --btn: #e9ebef;
  --btn-hover: #dde0e6;
  --btn-disabled: #a5aab2;
  --input-bg: #ffffff;
  --track: #dcdfe4;
  --loading-bg: #e9ebef;
  --loading-text: #5f6368;
  --link: #1a5fb4;
  --unread: #2e7d32;
  --bubble-in: #d3d6db;
  --shadow: 0 1px 2px rgba(20,30,40,0.08), 0 4px 16px rgba(20,30,40,0.08);
  --focus-ring: 0 0 0 2px rgba(46,125,50,0.35);
}

.theme-root input,
.theme-root textarea {
  user-select: text;
  -webkit-user-select: text;
}

/* Frame: the page never scrolls; panes scroll on their own. */
html, body, #main {
  height: 100%;
  margin: 0;
}
html, body {
  overflow: hidden;
  overscroll-behavior: none;
}

.app {
  display: flex;
  flex-direction: row;
  flex: 1;
  min-height: 0;
}
.panel { background: var(--panel); }
.muted { color: var(--muted); }

/* Controls */
button {
  background: var(--btn);
  color: inherit;
  border: none;
  border-radius: var(--radius);
  padding: 7px 12px;
  font-family: inherit;
  font-size: 13px;
  cursor: pointer;
  transition: background 0.15s, box-shadow 0.15s;
}
button:hover:enabled { background: var(--btn-hover); }
button:disabled {
  color: var(--btn-disabled);
  cursor: default;
}
button:focus { outline: none; }
button:focus-visible {
  outline: none;
  box-shadow: var(--focus-ring);
}
button.primary {
  background: var(--accent);
  color: #fff;
}
button.primary:hover:enabled { background: var(--accent-hover); }
button.danger {
  background: var(--danger);
  color: #fff;
}
button.danger:hover:enabled { background: var(--danger-hover); }

select, input, textarea {
  background: var(--input-bg);
  color: var(--text);
  border: 1px solid var(--border);
  border-radius: var(--radius);
  padding: 7px 10px;
  font-family: inherit;
  font-size: 13px;
}
select:focus, input:focus, textarea:focus, .search-input:focus {
  outline: none;
  box-shadow: var(--focus-ring);
}

::-webkit-scrollbar { width: 8px; height: 8px; }
::-webkit-scrollbar-track { background: transparent; }
::-webkit-scrollbar-thumb {
  background: var(--track);
  border-radius: 4px;
}
::-webkit-scrollbar-thumb:hover { background: var(--btn-disabled); }

/* Toolbar, status line, progress */
.toolbar {
  display: flex;
  align-items: center;
  gap: 10px;
  padding: 10px 12px;
  border-bottom: 1px solid var(--border);
}
.status {
  padding: 8px 12px;
  font-size: 12px;
  border-top: 1px solid var(--border);
}
.progress {
  height: 3px;
  background: var(--track);
}
.progress > div {
  height: 100%;
  background: var(--accent);
  transition: width 0.3s;
}

/* Dialogs */
.modal-backdrop {
  position: fixed;
  inset: 0;
  background: rgba(0,0,0,0.55);
  display: flex;
  align-items: center;
  justify-content: center;
  z-index: 10;
}
.modal {
  padding: 22px;
  width: calc(100% - 48px);
  max-width: 380px;
  box-sizing: border-box;
  border-radius: var(--radius-lg);
  box-shadow: var(--shadow);
  border: 1px solid var(--border);
  display: flex;
  flex-direction: column;
  gap: 14px;
}
.modal h3 { margin: 0; font-size: 16px; }
.modal p { margin: 0; font-size: 14px; }
.modal-actions {
  display: flex;
  justify-content: flex-end;
  gap: 10px;
}

/* Sidebar */
.sidebar {
  display: flex;
  flex-direction: column;
  align-items: center;
  gap: 8px;
  padding: 10px 8px;
  border-right: 1px solid var(--border);
}
.icon-btn {
  width: 46px;
  height: 46px;
  font-size: 20px;
  border-radius: 14px;
  display: flex;
  align-items: center;
  justify-content: center;
  padding: 0;
  flex-shrink: 0;
}

/* Conversation list */
.conv-list {
  width: 320px;
  display: flex;
  flex-direction: column;
  overflow-y: auto;
  padding: 8px;
  gap: 4px;
  border-right: 1px solid var(--border);
  box-sizing: border-box;
}
.conv-row {
  display: block;
  width: 100%;
  box-sizing: border-box;
  text-align: left;
  background: transparent;
  padding: 10px 12px;
  border-radius: var(--radius-lg);
  /* Rows out of sight are laid out and drawn only when they come near, so a
     list of thousands replaced at once costs about the rows on screen. Until
     then a row takes the height of its two lines (label and preview). */
  content-visibility: auto;
  contain-intrinsic-size: auto 32px;
}
.conv-row:hover:not(.selected) { background: var(--btn); }
.conv-row.selected {
  background: var(--accent);
  color: #fff;
}
.conv-row.selected .conv-stamp,
.conv-row.selected .conv-preview { color: rgba(255,255,255,0.78); }
.conv-top {
  display: flex;
  align-items: center;
  gap: 8px;
}
.conv-label {
  font-size: 14px;
  white-space: nowrap;
  overflow: hidden;
  text-overflow: ellipsis;
}
.conv-stamp {
  font-size: 11px;
  color: var(--muted);
  margin-left: auto;
  flex-shrink: 0;
}
.conv-preview {
  font-size: 12px;
  color: var(--muted);
  margin-top: 2px;
  white-space: nowrap;
  overflow: hidden;
  text-overflow: ellipsis;
}
.conv-rename-edit {
  width: 100%;
  box-sizing: border-box;
  font-size: 14px;
  padding: 6px 8px;
}

/* Context menu */
.context-overlay {
  position: fixed;
  inset: 0;
  background: transparent;
  z-index: 20;
}
.context-menu {
  position: fixed;
  z-index: 21;
  min-width: 140px;
  padding: 4px;
  background: var(--panel);
  border: 1px solid var(--border);
  border-radius: var(--radius-lg);
  box-shadow: var(--shadow);
  display: flex;
  flex-direction: column;
}
.context-menu button {
  text-align: left;
  font-size: 13px;
  padding: 7px 10px;
  background: transparent;
  border-radius: 8px;
}
.context-menu button:hover:enabled { background: var(--btn); }

/* Chat pane and bubbles */
.chat-pane {
  flex: 1;
  display: flex;
  flex-direction: column;
  min-width: 0;
}
.chat-scroll {
  flex: 1;
  overflow-y: auto;
  padding: 14px;
  display: flex;
  flex-direction: column-reverse;
  gap: 8px;
}
.bubble {
  max-width: min(440px, 85%);
  padding: 10px 14px;
  border-radius: var(--radius-lg);
  display: flex;
  flex-direction: column;
  gap: 3px;
  box-shadow: var(--shadow);
}
.bubble.outgoing { border-bottom-right-radius: 4px; }
.bubble.incoming { border-bottom-left-radius: 4px; }
.bubble-preview {
  width: 480px;
  max-width: 100%;
  box-sizing: border-box;
  padding: 12px 20px;
  display: flex;
  flex-direction: column;
  gap: 8px;
  margin: 0 auto;
  background: var(--bg);
  border: 1px solid var(--border);
  border-radius: var(--radius-lg);
}
.bubble-preview-bar {
  height: 20px;
  border-radius: 10px;
}
.bubble-preview-bar.outgoing {
  align-self: flex-end;
  background: var(--accent);
  border-bottom-right-radius: 4px;
}
.bubble-preview-bar.incoming {
  align-self: flex-start;
  background: var(--bubble-in);
  border-bottom-left-radius: 4px;
}
.chip {
  font-size: 12px;
  border-radius: 999px;
  padding: 4px 10px;
}
.composer {
  padding: 10px 12px;
  display: flex;
  flex-direction: column;
  gap: 8px;
  border-top: 1px solid var(--border);
}
/* The reply field's size never comes from its text (its width from the row,
   its height from the page's autosize script), so a keystroke lays out the
   field alone instead of the whole window. */
.composer textarea { contain: size layout; }

/* Forms and settings */
.form-page {
  flex: 1;
  overflow-y: auto;
  padding: 24px;
}
.form-card {
  max-width: 680px;
  margin: 0 auto;
  padding: 24px;
  display: flex;
  flex-direction: column;
  gap: 14px;
  background: var(--panel);
  border: 1px solid var(--border);
  border-radius: var(--radius-lg);
  box-shadow: var(--shadow);
}
.form-card h2 { margin: 0; }
.form-card h3 { margin: 8px 0 0; }
.settings-shell {
  max-width: 820px;
  margin: 0 auto;
  display: flex;
  flex-direction: row;
  align-items: flex-start;
  gap: 16px;
}
.settings-shell .form-card {
  flex: 1;
  margin: 0;
  max-width: none;
}
.settings-tabs {
  display: flex;
  flex-direction: column;
  gap: 6px;
  min-width: 132px;
  flex-shrink: 0;
}
.settings-tab { text-align: left; }
.mobile-back { display: none; }

/* Search box: pills, typed text and clear button read as one field. */
.search-box {
  display: flex;
  align-items: center;
  gap: 6px;
  min-width: 200px;
  background: var(--input-bg);
  border: 1px solid var(--border);
  border-radius: 6px;
  padding: 4px 6px;
}
.search-input {
  flex: 1;
  min-width: 80px;
  outline: none;
  white-space: nowrap;
  overflow-x: auto;
  overflow-y: hidden;
  line-height: 20px;
  user-select: text;
  -webkit-user-select: text;
}
.search-input:empty::before {
  content: attr(data-placeholder);
  color: var(--btn-disabled);
}
.search-input .tag {
  display: inline-block;
  background: #2e5a7d;
  color: #eee;
  border-radius: 12px;
  font-size: 12px;
  padding: 1px 8px;
  margin: 0 2px;
  user-select: none;
  -webkit-user-select: none;
}

/* Older messages loading at the top of the thread */
.loading-older {
  width: calc(100% + 28px);
  height: 50px;
  margin: -14px -14px 0;
  flex-shrink: 0;
  display: flex;
  align-items: center;
  justify-content: center;
  font-size: 13px;
  color: var(--loading-text);
  background: var(--loading-bg);
  clip-path: ellipse(50% 100% at 50% 0);
  animation: loading-pulse 1.6s ease-in-out infinite alternate;
}
@keyframes loading-pulse {
  from { opacity: 0.4; }
  to { opacity: 1; }
}

.unread-divider {
  display: flex;
  align-items: center;
  gap: 10px;
  font-size: 12px;
  font-weight: 600;
  color: var(--unread);
  margin: 2px 0;
}
.unread-divider::before,
.unread-divider::after {
  content: "";
  flex: 1;
  border-top: 1px solid var(--unread);
}

/* Update banner */
.update-banner {
  display: flex;
  align-items: center;
  gap: 10px;
  padding: 8px 12px;
  background: var(--panel-2);
  border-bottom: 1px solid var(--border);
  font-size: 13px;
}
.update-banner a { color: var(--link); }
.update-error { color: var(--danger-hover); }

/* Narrow windows: one page at a time. */
@media (max-width: 760px) {
  .mobile-back { display: inline-flex; }
  .conv-list {
    width: auto;
    flex: 1;
    border-right: none;
  }
  .app.conv-open .sidebar,
  .app.conv-open .conv-list { display: none; }
  .app:not(.conv-open) .chat-pane { display: none; }
  .bubble { max-width: 88%; }
  .toolbar {
    flex-wrap: wrap;
    row-gap: 6px;
  }
  .search-box {
    min-width: 120px;
    flex: 1;
  }
  button { min-height: 36px; }
  .form-page { padding: 12px; }
}
)CSS";

}  // namespace

std::string_view stylesheet() { return kStylesheet; }

}  // namespace vandorelle::ui
