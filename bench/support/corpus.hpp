#pragma once
// A generated mail corpus at account scale: messages from 5,000 senders with
// Zipf-distributed words, so that a few words are in nearly every message and
// most in a few hundred. The same seed gives the same corpus in every run.

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "core/model.hpp"

namespace vandorelle::bench {

class Corpus {
 public:
  Corpus();

  // Message `i` of the sequence; call with i = 0, 1, 2 … in order.
  core::model::Message message(std::size_t i);
  // Words by frequency rank: 0-2 are in nearly every message, a few hundred
  // in one message of ten, above 10,000 in a few hundred messages.
  const std::vector<std::string>& vocabulary() const { return vocabulary_; }
  // The words subjects are made of besides one vocabulary word.
  static const std::vector<std::string>& subject_words();

 private:
  std::string body();

  std::mt19937_64 rng_{20261217};
  std::vector<std::string> vocabulary_;
  std::vector<core::model::EmailAddress> senders_;
  std::discrete_distribution<std::size_t> zipf_;
};

// The message as the text of a mail file (headers and a plain body), for
// indexers that read files.
std::string mail_text(const core::model::Message& message);

// Resident memory of this process now and at its peak since the last
// reset_peak_rss(), in bytes (from /proc/self/status).
std::size_t rss_bytes();
std::size_t peak_rss_bytes();
void reset_peak_rss();

}  // namespace vandorelle::bench
