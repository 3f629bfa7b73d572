/*
 * Pins down the ordering of version texts and the wildcard matching of patterns against them. Each
 * test walks a table of input pairs with the expected answer, so a new rule or edge case is one
 * more row.
 */
#include "kyupdate/version_compare.h"

#include <gtest/gtest.h>

namespace kyupdate {
namespace {

// Fields between dots compare as numbers, so 1.10 beats 1.9 because 10 > 9, and 01.2 equals 1.2.
// The order is strict: equal versions give false both ways round.
TEST(IsNewerVersion, Table) {
  const struct {
    std::u16string_view candidate, current;
    bool newer;
  } kCases[] = {
      {u"1.10", u"1.9", true},
      {u"1.9", u"1.10", false},
      {u"1.2.1", u"1.2", true},
      {u"1.2", u"1.2", false},
      {u"1.2", u"1.2.1", false},
      {u"2", u"1.9", true},
      {u"01.2", u"1.2", false},
      {u"1.2", u"01.2", false},
      {u"1.0.0.12", u"1.0.0.11", true},
      {u"1.4.0.11", u"", true},
      {u"", u"1.0", false},
      {u"", u"", false},
      {u"1.2.", u"1.2", false},               // the trailing dot goes with the last field
      {u"1.x", u"1.0", false},                // no digits count as 0
      {u"1.3a", u"1.3", false},               // leading digits only
      {u"-1", u"5", true},                    // negative fields compare as large unsigned numbers
      {u"4294967296", u"2147483647", false},  // conversion saturates at the largest long
      {u"1.2b", u"1.2a", false},              // rests compare only once one text has run out
  };
  for (const auto& c : kCases) {
    // The message narrows each character to one byte, which suits the plain ASCII rows.
    EXPECT_EQ(is_newer_version(c.candidate, c.current), c.newer)
        << std::string(c.candidate.begin(), c.candidate.end()) << " vs "
        << std::string(c.current.begin(), c.current.end());
  }
}

// A pattern has to cover the whole version: "*" takes any run, even an empty one, and "?" exactly
// one character. So 2.1.* refuses 2.10.1, where a 0 stands in place of the second dot.
TEST(MatchVersionPattern, Table) {
  const struct {
    std::u16string_view pattern, version;
    bool match;
  } kCases[] = {
      {u"2.1.*", u"2.1.", true},
      {u"2.1.*", u"2.1.7", true},
      {u"2.1.*", u"2.1.7.3", true},
      {u"2.1.*", u"2.10.1", false},
      {u"2.?", u"2.5", true},
      {u"2.?", u"2.15", false},
      {u"1*a", u"1xy", false},
      {u"1*a", u"1xya", true},
      {u"*", u"", true},
      {u"", u"", true},
      {u"", u"1", false},
      {u"1.0", u"1.0", true},
      {u"1.0", u"1.00", false},
      {u"A*", u"a1", false},
      {u"*.*.3", u"1.2.3", true},
      {u"*a", u"*xa", true},
      {u"1.*.*", u"1.2", false},
      {u"?", u"", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(match_version_pattern(c.pattern, c.version), c.match)
        << std::string(c.pattern.begin(), c.pattern.end()) << " ~ "
        << std::string(c.version.begin(), c.version.end());
  }
}

}  // namespace
}  // namespace kyupdate
