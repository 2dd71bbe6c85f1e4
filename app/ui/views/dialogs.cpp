/*
 * Turns the questions pending in the state into modal dialogs. Each question has its own field
 * there, and its dialog is built on a render while that field is set, so several can be returned
 * together. Nothing is stored here: the buttons carry action names, and a dialog goes away once
 * the state no longer holds its question. All of them pass through one frame, which fixes the
 * layout and what a click outside the panel does.
 */
#include <fmt/format.h>

#include "app/ui/views/actions.hpp"
#include "app/ui/views/views.hpp"

namespace vandorelle::ui {
namespace {

// The fields refer to text held elsewhere, so a Button must not outlive the strings it was made
// from.
struct Button {
  std::string_view label;
  std::string_view action;
  std::string_view cls;  // empty: none
};

// An empty class or argument is left off the node instead of being set to an empty string. The
// setters are called on the moved node, so their result has to be assigned back.
Node button(const Button& b, std::string_view arg) {
  Node node = el("button").text(b.label).on_click(b.action);
  if (!b.cls.empty()) node = std::move(node).cls(b.cls);
  if (!arg.empty()) node = std::move(node).arg(arg);
  return node;
}

// The frame every dialog shares. A click on the backdrop means the second
// button; the panel keeps its own clicks from reaching the backdrop.
Node dialog(std::string_view title, Node text, const Button& first, const Button& second, std::string_view arg = {}) {
  // Callers must pass the refusing choice second, since a stray click outside the panel triggers
  // it. The backdrop gets the argument too, so that such a click sends the same action and
  // argument as the second button.
  Node backdrop = el("div").cls("modal-backdrop").on_click(second.action);
  if (!arg.empty()) backdrop = std::move(backdrop).arg(arg);
  return std::move(backdrop).child(el("div")
                                       .cls("panel modal")
                                       .stop_click()
                                       .child(el("h3").text(title))
                                       .child(std::move(text))
                                       .child(el("div")
                                                  .cls("modal-actions")
                                                  .child(button(first, arg))
                                                  .child(button(second, arg))));
}

// Wraps plain text in a paragraph and hands it to the frame above; questions with nodes inside
// their text, such as the link one, call that overload directly.
Node dialog(std::string_view title, std::string_view text, const Button& first, const Button& second,
            std::string_view arg = {}) {
  return dialog(title, el("p").style("font-size: 14px;").text(text), first, second, arg);
}

// Where the link leads: a host is kept on one line (scrolled when it is
// wider than the dialog), so that no line break can make it read as two
// names; a target without a host may break anywhere.
Node link_question(const app_logic::state::LinkRequest& request) {
  Node where = request.host ? el("span").cls("link-host").text(*request.host)
                            : el("span").style("overflow-wrap: anywhere;").text(request.url);
  Node text = el("p").style("font-size: 14px;");
  // A lookalike name is tested first, so its warning is the one shown whenever the flag is set;
  // the wording about a mismatched link text covers the remaining requests.
  if (request.lookalike) {
    return std::move(text)
        .text("This link leads to ")
        .child(std::move(where))
        .text(", a site whose name is written in letters that can look like those of another name. Open it anyway?");
  }
  return std::move(text)
      .text("The text of this link names another site than the one it opens. It leads to ")
      .child(std::move(where))
      .text(". Open it anyway?");
}

}  // namespace

// The result is empty when nothing is pending. Dialogs follow the order of the tests below,
// whatever order the questions arose in.
std::vector<Node> dialogs(const Vandorelle& state) {
  std::vector<Node> shown;
  if (state.confirm_delete) {
    // The number is taken from the current selection on each build: with three emails checked the
    // text reads "Delete 3 email(s) forever?".
    shown.push_back(dialog("Delete permanently",
                           fmt::format("Delete {} email(s) forever? This cannot be undone.", state.checked.size()),
                           {"Yes, delete", actions::kConfirmDelete, "danger"}, {"No", actions::kCancelDelete, ""}));
  }
  if (state.remote_content_request) {
    // The request's value travels as the argument of both buttons and the backdrop, so either
    // answer says which request it belongs to.
    shown.push_back(dialog("Display remote content?",
                           "This email may load images and other content from the sender's servers. Opening it can "
                           "tell the sender you read the message. Display it anyway?",
                           {"Display", actions::kDisplayRemoteContent, "primary"},
                           {"Cancel", actions::kRefuseRemoteContent, ""}, *state.remote_content_request));
  }
  if (state.link_request) {
    // No argument is passed here, so the answer carries neither host nor address; the request
    // itself stays in the state.
    shown.push_back(dialog("Open this link?", link_question(*state.link_request),
                           {"Open", actions::kConfirmOpenLink, "primary"}, {"Cancel", actions::kCancelOpenLink, ""}));
  }
  if (state.reauth_prompt) {
    shown.push_back(dialog("Re-authenticate account",
                           "The Google authentication page will be opened because the saved sign-in has expired. "
                           "Continue?",
                           {"Yes, sign in", actions::kConfirmReauth, "primary"}, {"No", actions::kDismissReauth, ""}));
  }
  return shown;
}

}  // namespace vandorelle::ui
