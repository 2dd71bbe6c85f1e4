#pragma once
// Reads a built message back with GMime, the way a receiving client would.

#include <gmime/gmime.h>

#include <memory>
#include <string>
#include <vector>

namespace vandorelle::mailer::testing {

struct GObjectDeleter {
  void operator()(void* p) const { g_object_unref(p); }
};

class ParsedMessage {
 public:
  explicit ParsedMessage(const std::string& raw);

  GMimeMessage* get() const { return message_.get(); }
  // Names of the top-level headers in wire order, read from the raw text
  // (GMime files the Content-* headers under the body part).
  std::vector<std::string> header_names() const;
  // Decoded header value ("" when absent).
  std::string header(const char* name) const;
  // Top-level parts: the message body itself when it is not multipart.
  std::vector<GMimeObject*> parts() const;

 private:
  std::string raw_;
  std::unique_ptr<GMimeMessage, GObjectDeleter> message_;
};

std::vector<std::string> header_names(GMimeObject* object);
std::string header(GMimeObject* object, const char* name);
// The decoded content of a leaf part.
std::string decoded_content(GMimeObject* part);
// The decoded text of a text part, via its charset.
std::string text_of(GMimeObject* part);

}  // namespace vandorelle::mailer::testing
