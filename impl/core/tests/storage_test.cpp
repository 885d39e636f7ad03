// The core's own containers and the storage of token text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

#include "common/check.h"
#include "common/optional.h"
#include "common/str_io.h"
#include "common/vec.h"
#include "tokens/text.h"

namespace vexor {
namespace {

// Growth, insertion and copies keep every element, for elements that move
// by memcpy and for elements with their own copy and move.
TEST(Storage, VecKeepsItsElements) {
  Vec<int> ints;
  Vec<std::string> strings;
  for (int i = 0; i < 100; ++i) {
    ints.push_back(i);
    strings.push_back(std::string(20, static_cast<char>('a' + i % 26)));
  }
  ints.insert(ints.begin(), -1);
  ints.insert(ints.begin() + 50, -2);
  ints.insert(ints.end(), -3);
  ASSERT_EQ(ints.size(), 103u);
  EXPECT_EQ(ints.front(), -1);
  EXPECT_EQ(ints[1], 0);
  EXPECT_EQ(ints[50], -2);
  EXPECT_EQ(ints[51], 49);
  EXPECT_EQ(ints.back(), -3);

  // Pushing an element of the array itself while it grows.
  Vec<std::string> self_push = {"x"};
  for (int i = 0; i < 10; ++i) self_push.push_back(self_push.back() + "y");
  EXPECT_EQ(self_push.back(), "xyyyyyyyyyy");

  const Vec<std::string> copy = strings;
  Vec<std::string> moved = std::move(strings);
  EXPECT_TRUE(strings.empty());
  EXPECT_EQ(copy, moved);
  moved.pop_back();
  EXPECT_FALSE(copy == moved);
  EXPECT_EQ(moved.size(), 99u);
  EXPECT_EQ(moved[25], std::string(20, 'z'));
  EXPECT_THROW(moved.at(99), InternalError);
}

TEST(Storage, OptionalHoldsOrNot) {
  Optional<std::string> none;
  EXPECT_FALSE(none.has_value());
  EXPECT_THROW(none.value(), InternalError);
  Optional<std::string> some = "text";
  ASSERT_TRUE(some);
  EXPECT_EQ(*some, "text");
  none = some;
  EXPECT_EQ(none, some);
  some.reset();
  EXPECT_FALSE(some == none);
  some.emplace(3, 'z');
  EXPECT_EQ(some, std::string("zzz"));
}

// Text kept before a scope outlives it; what the scope kept is given back
// at its end, and the next text reuses that room. On a thread of its own,
// so that the thread's arena starts empty.
void scopes_on_a_fresh_thread() {
  const std::string_view outside = keep_text("kept before any scope");
  const char* first_inside = nullptr;
  {
    const TextScope scope;
    first_inside = keep_text("inside").data();
    {
      const TextScope nested;
      // Larger than a chunk: it gets a chunk of its own.
      const std::string big(100000, 'b');
      EXPECT_EQ(keep_text(big), big);
    }
    for (int i = 0; i < 5000; ++i) EXPECT_EQ(keep_text("0123456789"), "0123456789");
  }
  {
    const TextScope scope;
    EXPECT_EQ(keep_text("again").data(), first_inside);
  }
  EXPECT_EQ(outside, "kept before any scope");
  EXPECT_TRUE(keep_text("").empty());
}

TEST(Storage, TextScopesGiveBackWhatTheyKept) {
  std::thread(scopes_on_a_fresh_thread).join();

  // An arena of its own, as a template has, keeps everything until it goes.
  TextArena arena;
  const std::string_view a = arena.keep("template text");
  for (int i = 0; i < 5000; ++i) arena.keep("more template text");
  EXPECT_EQ(a, "template text");
}

}  // namespace
}  // namespace vexor
