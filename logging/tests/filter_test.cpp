/*
 * Checks which events a filter lets through, mostly by table: each row gives the variable's text,
 * one event's level and target, and the expected answer. A single parameterised test builds the
 * filter and asks it once per row, so a new rule needs just a new row. The last test compares the
 * strict parser with the lenient one directly.
 */
#include "logging/filter.hpp"

#include <gtest/gtest.h>

namespace vandorelle::logging {
namespace {

struct FilterCase {
  const char* variable;  // nullptr: not set
  Level level;
  const char* target;
  bool written;
};

// GoogleTest finds this by argument type and uses it to name the row in a failure. The null check
// is needed because a null character pointer must not be streamed.
void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << (c.variable ? c.variable : "<unset>") << " / " << static_cast<int>(c.level) << " / " << c.target;
}

class FilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTable, DecidesWhetherAnEventIsWritten) {
  const FilterCase& c = GetParam();
  EXPECT_EQ(Filter::from_variable(c.variable).allows(c.level, c.target), c.written);
}

// The first rows fix the default: Info and above for the vandorelle targets, Warn and above for
// hyper::client. The invalid texts are then checked against those same answers. For
// vandorelle=loud there are two rows, because Info passing for vandorelle and failing for other
// together show the default rather than a filter that is wholly open or shut.
INSTANTIATE_TEST_SUITE_P(
    Default, FilterTable,
    ::testing::Values(FilterCase{nullptr, Level::Debug, "vandorelle", false},
                      FilterCase{nullptr, Level::Info, "vandorelle", true},
                      FilterCase{nullptr, Level::Info, "hyper::client", false},
                      FilterCase{nullptr, Level::Warn, "hyper::client", true},
                      FilterCase{nullptr, Level::Warn, "vandorelle", true},
                      FilterCase{nullptr, Level::Info, "vandorelle_config::profile", true},
                      FilterCase{nullptr, Level::Info, "vandorelle_providers::imap::store", true},
                      FilterCase{nullptr, Level::Debug, "vandorelle::logging", false},
                      // Not valid: the default applies.
                      FilterCase{"", Level::Info, "vandorelle", true},
                      FilterCase{"vandorelle=loud", Level::Info, "vandorelle", true},
                      FilterCase{"vandorelle=loud", Level::Info, "other", false},
                      FilterCase{"=debug", Level::Debug, "vandorelle", false},
                      FilterCase{"vandorelle", Level::Debug, "vandorelle", false}));

// For vandorelle=warn,vandorelle_providers::imap=trace, a Trace event of
// vandorelle_providers::imap::store matches both directives and the longer one admits it. The row
// with the directives swapped shows that length decides, not position. With vandorelle=off,error
// even an Error of vandorelle::panic is refused, while the bare level still admits it for other.
// Spaces, letter case and a trailing comma make no difference.
INSTANTIATE_TEST_SUITE_P(
    FromVariable, FilterTable,
    ::testing::Values(FilterCase{"debug", Level::Debug, "other", true},
                      FilterCase{"debug", Level::Trace, "other", false},
                      FilterCase{"ERROR", Level::Warn, "vandorelle", false},
                      // Longest matching target wins; no bare level means the rest is off.
                      FilterCase{"vandorelle=warn,vandorelle_providers::imap=trace", Level::Trace,
                                 "vandorelle_providers::imap::store", true},
                      FilterCase{"vandorelle=warn,vandorelle_providers::imap=trace", Level::Info,
                                 "vandorelle_providers::oauth", false},
                      FilterCase{"vandorelle=warn,vandorelle_providers::imap=trace", Level::Error, "other", false},
                      FilterCase{"vandorelle_providers::imap=trace,vandorelle=warn", Level::Trace,
                                 "vandorelle_providers::imap", true},
                      FilterCase{"vandorelle=off,error", Level::Error, "vandorelle::panic", false},
                      FilterCase{"vandorelle=off,error", Level::Error, "other", true},
                      FilterCase{" vandorelle = Debug , warn ,", Level::Debug, "vandorelle", true},
                      // Of two directives for the same target the later one holds.
                      FilterCase{"vandorelle=error,vandorelle=debug", Level::Debug, "vandorelle", true}));

TEST(FilterParse, StrictRejectsWhatLenientSkips) {
  // One bad directive fails the whole text, and so does a text that holds no directive at all.
  EXPECT_FALSE(Filter::parse("vandorelle=loud,warn").has_value());
  EXPECT_FALSE(Filter::parse(" , ").has_value());

  // The bad directive is skipped and warn remains. Info is then refused for vandorelle, which
  // shows that warn is in force and not the default, under which Info would pass.
  const Filter lenient = Filter::parse_lenient("vandorelle=loud,warn");
  EXPECT_TRUE(lenient.allows(Level::Warn, "vandorelle"));
  EXPECT_FALSE(lenient.allows(Level::Info, "vandorelle"));
}

}  // namespace
}  // namespace vandorelle::logging
