// UI-thread time of the paths that change an account's unified list or take
// a search answer, at account scale: 100,000 messages of the generated
// corpus in three folders, a tenth of them repeated in an all-mail folder.
// Each step is timed from the message to the list drawn again, as the
// median of several rounds; the grouping a worker now does is printed
// beside them, as is what the same step cost when the UI thread grouped or
// cut again. Prints figures only.
//
//   bench_ui_paths [messages] [rounds]

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "app-logic/effect/search_answer.hpp"
#include "app-logic/effect/unified_answer.hpp"
#include "app-logic/state/search_cut.hpp"
#include "app-logic/state/unified.hpp"
#include "app-logic/state/vandorelle.hpp"
#include "bench/support/corpus.hpp"
#include "core/grouping.hpp"

namespace {

using namespace vandorelle;
using app_logic::state::Effect;
using app_logic::state::Effects;
using app_logic::state::Message;
using app_logic::state::Vandorelle;
using Names = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Names both the folder that corpus_messages puts the copies in and the one flip_all_mail lists;
// the two must agree for a flip to affect those copies.
const Names kAllMail{"All"};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The median over `rounds` of `step`'s time; `prepare` runs untimed first.
double median_ms(std::size_t rounds, const std::function<void()>& prepare, const std::function<void()>& step) {
  std::vector<double> times;
  for (std::size_t i = 0; i < rounds; ++i) {
    prepare();
    const auto start = Clock::now();
    step();
    times.push_back(ms_since(start));
  }
  std::sort(times.begin(), times.end());
  // An even number of rounds gives the upper middle: of 4 sorted times, index 2, the third. There
  // must be at least one round.
  return times[times.size() / 2];
}

std::vector<core::model::Message> corpus_messages(const core::model::Account& account, std::size_t count) {
  bench::Corpus corpus;
  std::vector<core::model::Message> out;
  out.reserve(count);
  // INBOX stands twice so that it gets half of the messages, Archive and Work a quarter each.
  static const Names kFolders{"INBOX", "INBOX", "Archive", "Work"};
  for (std::size_t i = 0; out.size() < count; ++i) {
    auto m = corpus.message(i);
    m.account_id = account.id;
    m.body_text.clear();
    m.body_deferred = true;
    m.folder = kFolders[i % kFolders.size()];
    out.push_back(m);
    // Nine corpus messages make ten entries, the first of them followed by its copy under the same
    // id: 100,000 entries are 90,000 messages and 10,000 copies. The size is checked again so that
    // a copy never exceeds `count`.
    if (i % 9 == 0 && out.size() < count) {
      m.folder = kAllMail.front();
      out.push_back(std::move(m));
    }
  }
  return out;
}

// The ids of the messages whose subject holds `word`.
Names ids_with(const std::vector<core::model::Message>& messages, const std::string& word) {
  Names ids;
  for (const auto& m : messages) {
    // The match is case-sensitive, and a message that has an all-mail copy gives its id twice.
    if (m.subject.find(word) != std::string::npos) ids.push_back(m.id);
  }
  return ids;
}

// Drives the application state on one thread. send() returns the effects an update asks for, but
// nothing runs them: a caller that needs an answer makes it with regrouped() or from
// started_search() and sends it back itself, which lets the worker's part stay outside a timed
// step.
struct Bench {
  Vandorelle state;
  core::model::Account account;
  std::size_t rounds = 5;

  void draw() const { (void)state.visible_conversations(); }
  Effects send(Message m) { return state.update(std::move(m)); }

  // Answers the regrouping among `effects` as its worker would.
  std::optional<Message> regrouped(const Effects& effects) const {
    for (const auto& e : effects) {
      // Only the first regrouping is answered. Callers dereference the result at once, so they
      // must pass effects that hold one.
      if (e.is<Effect::GroupUnified>()) return app_logic::effect::unified_answer(e.as<Effect::GroupUnified>());
    }
    return std::nullopt;
  }

  // A listing that names the all-mail folder when the last did not, and the
  // other way round: each one changes which copies the unified list shows.
  Effects flip_all_mail() {
    const bool had = !state.all_mail_list(account.id).empty();
    return send(Message::FoldersLoaded{account.id, {"INBOX"}, had ? Names{} : kAllMail});
  }

  Effect::Search started_search() {
    // Sends the debounce with the current generation at once instead of waiting for a timer, and
    // expects the search to be the first effect returned.
    auto effects = send(Message::SearchDebounced{state.search_generation});
    return effects.at(0).as<Effect::Search>();
  }

  void rename(const std::string& title) {
    // Index 0 is the conversation being renamed; the title has to be entered between the begin and
    // the confirm.
    send(Message::BeginRenameConversation{0});
    send(Message::RenameConversationInput{title});
    send(Message::ConfirmRenameConversation{});
  }
};

void print(const char* what, double ms, const std::string& beside = "") {
  fmt::print("  {:<52} {:>8.2f} ms{}\n", what, ms, beside.empty() ? "" : "   (" + beside + ")");
}

void time_regroups(Bench& b) {
  const auto& id = b.account.id;
  // A copy, so the worker's grouping is timed on the same input whatever later updates do to the
  // state.
  const auto per_folder = b.state.conversations.at(id);
  const double worker = median_ms(b.rounds, [] {}, [&] { (void)app_logic::state::group_unified(per_folder, b.account, kAllMail); });
  // The cached lists are dropped untimed, so each timed draw has to build them again.
  const double on_ui = median_ms(b.rounds, [&] { b.state.invalidate_visible_data(); }, [&] { b.draw(); });
  const double saved = median_ms(b.rounds, [] {}, [&] { (void)b.state.config_store.save(b.state.config); });
  fmt::print("unified list, {} conversations:\n", b.state.unified_conversations_cached(id)->size());
  print("grouped again (now on a worker)", worker);
  print("grouped again on the UI thread (before)", on_ui);
  print("configuration saved (part of the two steps below)", saved);

  int n = 0;
  const auto unified_now = b.state.unified_conversations_cached(id);
  const double keys = median_ms(b.rounds, [] {}, [&] {
    for (const auto& c : *unified_now) (void)c.identity_key();
  });
  print("title change, list drawn", median_ms(b.rounds, [] {}, [&] {
          // The counter gives every round a title of its own, so no rename repeats the one before.
          b.rename("Title " + std::to_string(++n));
          b.draw();
        }), fmt::format("identity keys of the list {:.2f} ms", keys));
  std::optional<Message> answer;
  Effects asked;
  print("listing changing the all-mail folders, drawn", median_ms(b.rounds, [&] {
          // Applies the answer to the previous round's flip, untimed, so that each flip starts
          // from a settled list; the first round has nothing to answer.
          if (!asked.empty()) b.send(std::move(*b.regrouped(asked)));
        }, [&] {
          asked = b.flip_all_mail();
          b.draw();
        }));
  // The last round's flip is still unanswered here, as only the next prepare step would have
  // settled it.
  b.send(std::move(*b.regrouped(asked)));
  print("regroup answer taken, drawn", median_ms(b.rounds, [&] {
          // The flip and the grouping are done untimed; the step covers just taking the answer and
          // drawing.
          answer = b.regrouped(b.flip_all_mail());
        }, [&] {
          b.send(std::move(*answer));
          b.draw();
        }));
  print("stale regroup answer dropped", median_ms(b.rounds, [&] {
          // The answer must be made before the message is marked viewed, so that it describes a
          // list from before that change.
          answer = b.regrouped(b.flip_all_mail());
          b.send(Message::MarkViewed{b.state.visible_conversations()->front().messages.back().id});
        }, [&] {
          auto again = b.send(std::move(*answer));
          b.draw();
          answer = b.regrouped(again);
        }));
  b.send(std::move(*answer));
}

void time_search(Bench& b, const Names& ids, const char* label) {
  const auto& id = b.account.id;
  fmt::print("search answer of {} ids ({}):\n", ids.size(), label);
  std::optional<Effect::Search> search;
  // The three lambdas share `search` and `answer` and must run in the order start, answered, take.
  // take moves the answer out, so each take needs a new answered first.
  const auto start = [&] {
    b.send(Message::SearchChanged{"q" + std::to_string(b.state.search_generation), {}});
    search = b.started_search();
  };
  std::optional<Message> answer;
  // The ids are handed in, so no index lookup is part of the time.
  const auto answered = [&] { answer = app_logic::effect::search_answer(*search, ids); };
  const auto take = [&] {
    b.send(std::move(*answer));
    b.draw();
  };
  print("typing", median_ms(b.rounds, [] {}, [&] { b.send(Message::SearchChanged{"typed", {}}); }));
  print("search started", median_ms(b.rounds, [&] { b.send(Message::SearchChanged{"typed", {}}); },
                                    [&] { search = b.started_search(); }));
  // Times making the answer alone; the figure is printed beside the next one and is not part of
  // it.
  const double worker = median_ms(b.rounds, start, answered);
  print("current answer taken, drawn", median_ms(b.rounds, [&] {
          start();
          answered();
        }, take), fmt::format("cut on the worker {:.2f} ms", worker));
  print("answer after a seen change, drawn", median_ms(b.rounds, [&] {
          start();
          // The change falls between start and answered: the answer is made from what the search
          // effect was given earlier, not from the state as it is now.
          b.send(Message::MarkMessageUnread{b.state.unified_conversations_cached(id)->front().messages.front().id});
          answered();
        }, take));
  int n = 0;
  print("answer after a title change, drawn", median_ms(b.rounds, [&] {
          start();
          b.rename("Searched " + std::to_string(++n));
          answered();
        }, take));
  // Cuts the cached unified list directly on this thread, for comparison with the figure it is
  // printed beside.
  const double ui_cut = median_ms(b.rounds, [] {}, [&] {
    auto unified = b.state.unified_conversations_cached(id);
    (void)app_logic::state::cut_search(unified, nullptr, ids);
  });
  print("answer after a regroup (searched again), drawn", median_ms(b.rounds, [&] {
          start();
          // Flips the all-mail listing and applies its regroup while the search is out, so the
          // answer arrives after the unified list was replaced.
          b.send(std::move(*b.regrouped(b.flip_all_mail())));
          answered();
        }, take), fmt::format("cut on the UI thread before: {:.2f} ms", ui_cut));
  print("stale answer dropped", median_ms(b.rounds, [&] {
          start();
          answered();
          // A newer query follows the finished answer, so take delivers one that belongs to an
          // earlier search.
          b.send(Message::SearchChanged{"newer", {}});
        }, take));
  print("search cleared, drawn", median_ms(b.rounds, [&] {
          start();
          answered();
          // The results are taken and drawn untimed, so that clearing has a search to undo and the
          // draw returns to the whole list.
          take();
        }, [&] {
          b.send(Message::ClearSearch{});
          b.draw();
        }));
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 100'000;
  Bench b;
  b.rounds = argc > 2 ? std::stoul(argv[2]) : 5;
  // The process id keeps runs apart, and the configuration saved by the timed steps lands here,
  // not in the user's own.
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("bench_ui_paths_{}", ::getpid());
  b.state.config_store = config::ConfigStore(dir / "config.json");
  b.account = core::model::Account::create("Bench", {{"me@home.example", "Me"}}, {});
  b.state.config.accounts = {b.account};
  b.state.selected_account = 0;
  const auto messages = corpus_messages(b.account, count);
  auto per_folder = core::grouping::group_scoped(messages, b.account, false);
  // Grouped with no all-mail folder named, and before per_folder is moved into the message below.
  auto unified = app_logic::state::group_unified(per_folder, b.account, {});
  b.send(Message::AccountLoaded{b.account.id, std::move(per_folder), std::move(unified)});
  b.draw();
  fmt::print("{} messages, median of {} rounds, UI-thread time unless said:\n", messages.size(), b.rounds);
  time_regroups(b);
  Names every, scattered;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    every.push_back(messages[i].id);
    // Every thousandth entry: 100 ids for 100,000 messages. `every` takes the copies too, so their
    // ids occur in it twice.
    if (i % 1000 == 0) scattered.push_back(messages[i].id);
  }
  time_search(b, every, "a word in every message");
  time_search(b, ids_with(messages, "Invoice"), "a subject word");
  time_search(b, scattered, "ids scattered over the account");
  std::filesystem::remove_all(dir);
  return 0;
}
