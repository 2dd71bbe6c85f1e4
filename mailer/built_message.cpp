#include "mailer/built_message.hpp"

#include <algorithm>

namespace vandorelle::mailer {
namespace {

void write_headers(const HeaderList& headers, std::string& out) {
  for (const auto& h : headers.entries()) {
    out += h.name;
    out += ": ";
    out += h.value;
    out += "\r\n";
  }
  out += "\r\n";
}

// The line end in front of a boundary belongs to the boundary, so one is
// always added: the content keeps its own final line end.
void write_content(const std::string& content, std::string& out) {
  out += content;
  out += "\r\n";
}

}  // namespace

void HeaderList::set(std::string name, std::string value) {
  auto it = std::ranges::find(entries_, name, &Header::name);
  if (it != entries_.end()) {
    it->value = std::move(value);
  } else {
    entries_.push_back({std::move(name), std::move(value)});
  }
}

const std::string* HeaderList::find(std::string_view name) const {
  auto it = std::ranges::find(entries_, name, &Header::name);
  return it == entries_.end() ? nullptr : &it->value;
}

std::string BuiltMessage::to_string() const {
  std::string out;
  std::size_t size = body.size() + 1024;
  for (const auto& part : parts) size += part.content.size() + 512;
  out.reserve(size);
  write_headers(headers, out);
  if (!boundary) {
    // SMTP needs the data to end with a line end.
    out += body;
    if (!body.ends_with("\r\n")) out += "\r\n";
    return out;
  }
  for (const auto& part : parts) {
    out += "--" + *boundary + "\r\n";
    write_headers(part.headers, out);
    write_content(part.content, out);
  }
  out += "--" + *boundary + "--\r\n";
  return out;
}

std::vector<std::uint8_t> BuiltMessage::formatted() const {
  auto text = to_string();
  return {text.begin(), text.end()};
}

}  // namespace vandorelle::mailer
