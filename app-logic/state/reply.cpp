// Recipients, subject and threading of a reply.

#include "app-logic/state/reply.hpp"

#include <algorithm>
#include <set>

#include "core/domain.hpp"
#include "core/text.hpp"

namespace vandorelle::app_logic::state::reply {
namespace {

bool contains(const std::vector<EmailAddress>& list, const EmailAddress& address) {
  return std::ranges::find(list, address) != list.end();
}

// The participants other than the message's sender that the message was
// exchanged with: those keyed (without sibling brands) like its sender or a
// participant it names. A brand merges people at sibling domains who never wrote together
// into one conversation; only the replied message's own correspondents are
// copied, while another address of a correspondent's company stays copied.
std::vector<EmailAddress> other_correspondents(const std::vector<EmailAddress>& participants,
                                               const core::model::Message& message) {
  // The sender always; recipients only as participants, which leaves out
  // the user's own addresses.
  std::set<std::string> keys{core::domain::grouping_key(message.from)};
  auto note = [&](const EmailAddress& a) {
    if (contains(participants, a)) keys.insert(core::domain::grouping_key(a));
  };
  std::ranges::for_each(message.to, note);
  std::ranges::for_each(message.cc, note);
  std::vector<EmailAddress> cc;
  std::ranges::copy_if(participants, std::back_inserter(cc), [&](const EmailAddress& p) {
    return !(p == message.from) && keys.contains(core::domain::grouping_key(p));
  });
  return cc;
}

}  // namespace

Recipients reply_recipients(const std::vector<EmailAddress>& participants,
                            const core::model::MessageList& messages) {
  std::vector<EmailAddress> everyone = participants;
  for (const auto& message : messages) everyone.push_back(message.from);
  auto siblings = core::domain::index_sibling_brand_cores(everyone);
  auto key = [&](const EmailAddress& a) { return core::domain::grouping_key_with_siblings(a, siblings); };

  for (auto m = messages.rbegin(); m != messages.rend(); ++m) {
    if (m->from_me) continue;
    auto sender_key = key(m->from);
    if (std::ranges::none_of(participants, [&](const EmailAddress& p) { return key(p) == sender_key; })) continue;
    return {{m->from}, other_correspondents(participants, *m)};
  }
  return {participants, {}};
}

Recipients switch_reply_to(Recipients recipients, const EmailAddress& address) {
  auto& [to, cc] = recipients;
  std::erase(cc, address);
  for (auto& former : to) {
    if (!(former == address) && !contains(cc, former)) cc.push_back(std::move(former));
  }
  to = {address};
  return recipients;
}

Recipients add_reply_cc(Recipients recipients, const EmailAddress& address) {
  auto& [to, cc] = recipients;
  if (!contains(to, address) && !contains(cc, address)) cc.push_back(address);
  return recipients;
}

std::string reply_subject(std::string_view subject) {
  auto trimmed = core::text::trim(subject);
  if (trimmed.empty()) return "Re:";
  if (trimmed.size() > 2 && core::text::ascii_lower(trimmed.substr(0, 3)) == "re:") return std::string(trimmed);
  return "Re: " + std::string(trimmed);
}

std::optional<std::string> thread_id(std::string_view message_id) {
  if (message_id.find('@') == std::string_view::npos) return std::nullopt;
  auto start = message_id.find_first_not_of('<');
  auto end = message_id.find_last_not_of('>');
  // An id holding "@" always keeps at least that character.
  return "<" + std::string(message_id.substr(start, end - start + 1)) + ">";
}

mailer::OutgoingMessage build_reply(EmailAddress sender, std::vector<EmailAddress> to, std::vector<EmailAddress> cc,
                                    const core::model::MessageList& messages, std::string body,
                                    std::vector<std::filesystem::path> attachments) {
  const core::model::Message* last = messages.empty() ? nullptr : &messages.back();
  auto reply = mailer::OutgoingMessage::create(std::move(sender), std::move(to),
                                               reply_subject(last ? std::string_view(last->subject) : ""),
                                               std::move(body));
  reply.cc = std::move(cc);
  reply.attachments = std::move(attachments);
  if (last) {
    reply.in_reply_to = thread_id(last->id);
    if (reply.in_reply_to) reply.references.push_back(*reply.in_reply_to);
  }
  return reply;
}

}  // namespace vandorelle::app_logic::state::reply
