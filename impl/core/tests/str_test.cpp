// The core's text types: views that clamp out-of-range positions, and
// strings that take their own characters as arguments.
#include "common/str.h"

#include <gtest/gtest.h>

#include <string>

#include "common/str_io.h"

namespace vexor {
namespace {

// A position past the end yields an empty view or npos, never a read past
// the characters.
TEST(Str, PositionsPastTheEndClamp) {
  constexpr size_t npos = Str::npos;
  struct SubstrCase {
    Str text;
    size_t pos;
    size_t count;
    Str expected;
  };
  const SubstrCase substrs[] = {
      {"abc", 0, npos, "abc"}, {"abc", 1, npos, "bc"}, {"abc", 1, 1, "b"},   {"abc", 2, 5, "c"},
      {"abc", 3, npos, ""},    {"abc", 5, npos, ""},   {"abc", npos, 1, ""}, {"", 1, npos, ""},
  };
  for (const SubstrCase& c : substrs) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" from " << c.pos);
    const Str cut = c.text.substr(c.pos, c.count);
    EXPECT_EQ(cut, c.expected);
    EXPECT_EQ(cut.size(), c.expected.size());
    EXPECT_EQ(String(c.text).substr(c.pos, c.count), c.expected);
  }

  struct FindCase {
    Str text;
    Str needle;
    size_t pos;
    size_t expected;
  };
  const FindCase finds[] = {
      {"abcabc", "bc", 0, 1},    {"abcabc", "bc", 2, 4}, {"abcabc", "bc", 5, npos},
      {"abc", "bc", npos, npos}, {"abc", "", 3, 3},      {"abc", "", 4, npos},
      {"abc", "", npos, npos},   {"ab", "abc", 0, npos}, {"", "a", npos, npos},
  };
  for (const FindCase& c : finds) {
    SCOPED_TRACE(testing::Message()
                 << '"' << c.needle << "\" in \"" << c.text << "\" from " << c.pos);
    EXPECT_EQ(c.text.find(c.needle, c.pos), c.expected);
    // Like the standard library's views, on which it is modelled.
    EXPECT_EQ(std::string(c.text).find(std::string(c.needle), c.pos), c.expected);
  }
  EXPECT_EQ(Str("abc").find('c', npos), npos);
  EXPECT_EQ(Str("abc").find_first_of("c", 7), npos);
  EXPECT_EQ(Str("abc").find_first_not_of("a", 7), npos);
}

// Arguments that view the string's own characters, at full capacity (so
// that the string moves to new storage) and with room to spare.
TEST(Str, StringTakesItsOwnCharacters) {
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "at full capacity" : "with room to spare");
    const auto make = [full](Str text) {
      String s;
      s.reserve(full ? text.size() : 64);
      s.append(text);
      return s;
    };

    String a = make("abcd");
    a.append(a.view());
    EXPECT_EQ(a, "abcdabcd");
    String b = make("abcd");
    b += b.substr(1, 2);
    EXPECT_EQ(b, "abcdbc");

    struct InsertCase {
      size_t pos;
      size_t from;
      size_t count;
      Str expected;
    };
    const InsertCase inserts[] = {
        {0, 0, Str::npos, "abcdefabcdef"},  // the whole string, before itself
        {2, 0, 4, "ababcdcdef"},            // a piece that the insertion splits
        {1, 3, 2, "adebcdef"},              // a piece after the insertion point
        {6, 0, 2, "abcdefab"},              // at the end
        {3, 1, 0, "abcdef"},                // nothing
    };
    for (const InsertCase& c : inserts) {
      SCOPED_TRACE(testing::Message() << "insert at " << c.pos << " from " << c.from);
      String s = make("abcdef");
      s.insert(c.pos, s.substr(c.from, c.count));
      EXPECT_EQ(s, c.expected);
    }
  }
}

}  // namespace
}  // namespace vexor
