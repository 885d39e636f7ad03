// The core's own containers and the storage of token text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

#include "common/check.h"
#include "common/optional.h"
#include "common/str_io.h"
#include "common/vec.h"
#include "tokens/diagnostic.h"
#include "tokens/text.h"
#include "tokens/tokens.h"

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

// An element of the array itself, pushed while the array moves to new
// storage, for elements moved by memcpy and elements with their own moves;
// and a range of the array appended to it.
TEST(Storage, VecTakesItsOwnElements) {
  Vec<int> ints = {1, 2, 3, 4};
  ASSERT_EQ(ints.size(), 4u);
  ints.push_back(std::move(ints[0]));
  ints.push_back(ints[1]);
  ints.append(ints.begin(), ints.end());
  EXPECT_EQ(ints, (Vec<int>{1, 2, 3, 4, 1, 2, 1, 2, 3, 4, 1, 2}));

  Vec<std::string> strings = {std::string(40, 'a'), std::string(40, 'b'), "c", "d"};
  strings.push_back(std::move(strings[0]));
  strings.push_back(strings[1]);
  ASSERT_EQ(strings.size(), 6u);
  EXPECT_EQ(strings[4], std::string(40, 'a'));
  EXPECT_EQ(strings[5], std::string(40, 'b'));
  strings.append(strings.begin() + 1, strings.begin() + 3);
  ASSERT_EQ(strings.size(), 8u);
  EXPECT_EQ(strings[6], std::string(40, 'b'));
  EXPECT_EQ(strings[7], "c");
}

// Counts its live instances; the `fail_at`-th construction throws.
struct Counted {
  static inline int live = 0;
  static inline int made = 0;
  static inline int fail_at = -1;
  Counted() { make(); }
  Counted(const Counted&) { make(); }
  Counted(Counted&&) noexcept { ++live; }
  ~Counted() { --live; }
  Counted& operator=(const Counted&) = default;
  static void make() {
    if (made++ == fail_at) throw 1;
    ++live;
  }
};

// A constructor that throws part way leaves no element alive and no memory
// held (LeakSanitizer reports the latter).
TEST(Storage, VecConstructorsCleanUpAfterAThrow) {
  const Counted one;
  const Vec<Counted> three(3);
  const auto throws_at = [](int n, auto make) {
    Counted::made = 0;
    Counted::fail_at = n;
    const int before = Counted::live;
    EXPECT_THROW(make(), int);
    EXPECT_EQ(Counted::live, before);
    Counted::fail_at = -1;
  };
  throws_at(2, [] { Vec<Counted> v(5); });
  throws_at(2, [&] { Vec<Counted> v(5, one); });
  throws_at(2, [&] { Vec<Counted> v(three); });
  throws_at(1, [&] { Vec<Counted> v(three.begin(), three.end()); });
  throws_at(2, [&] { Vec<Counted> v{one, one}; });  // after the list's own two
}

// Moves that can throw are not declared unable to.
struct ThrowingMove {
  std::string text;
  ThrowingMove() = default;
  explicit ThrowingMove(std::string t) : text(std::move(t)) {}
  ThrowingMove(const ThrowingMove&) = default;
  ThrowingMove(ThrowingMove&& other) : text(other.text) {
    if (text == "throw") throw 1;
  }
  ThrowingMove& operator=(const ThrowingMove&) = default;
};
static_assert(std::is_nothrow_move_constructible_v<Optional<std::string>>);
static_assert(std::is_nothrow_move_assignable_v<Optional<std::string>>);
static_assert(!std::is_nothrow_move_constructible_v<Optional<ThrowingMove>>);
static_assert(!std::is_nothrow_move_assignable_v<Optional<ThrowingMove>>);
// Assigning a Result destroys its side before moving the other in: only
// for values whose moves cannot throw.
static_assert(std::is_nothrow_move_assignable_v<Result<std::string>>);
static_assert(std::is_copy_assignable_v<Result<std::string>>);
static_assert(std::is_move_constructible_v<Result<ThrowingMove>>);
static_assert(!std::is_move_assignable_v<Result<ThrowingMove>>);
static_assert(!std::is_copy_assignable_v<Result<ThrowingMove>>);

TEST(Storage, OptionalPassesOnAThrowingMove) {
  Optional<ThrowingMove> from = ThrowingMove(std::string(40, 'x'));
  Optional<ThrowingMove> to = std::move(from);
  EXPECT_EQ(to->text, std::string(40, 'x'));
  from.emplace("throw");
  EXPECT_THROW(Optional<ThrowingMove>(std::move(from)), int);
  EXPECT_THROW(to = std::move(from), int);
  EXPECT_FALSE(to.has_value());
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

// A token's text and a group's spans share their room: in the checked build
// reading or writing the one a token does not have is an internal error, not
// a view made of span handles.
TEST(Storage, TokenTextOnlyOnLeavesGroupSpansOnlyOnDelimiters) {
#ifndef VEXOR_CHECKED
  GTEST_SKIP() << "the kind checks are compiled only with VEXOR_CHECKED";
#else
  TokenStream s;
  const size_t open =
      s.open_group(Delimiter::Parenthesis, Span::input(1), Span::input(2), Span::input(3));
  s.push_ident("a", Span::input(4));
  s.push_str_literal("b", Span::input(5));
  s.close_group(open);
  ASSERT_EQ(s.to_string(), "(a \"b\")");
  const Token& open_token = s[0];
  const Token& close_token = s[3];
  EXPECT_EQ(open_token.group().close, Span::input(2));
  EXPECT_EQ(close_token.group().whole, Span::input(3));
  EXPECT_EQ(s[1].text(), "a");
  EXPECT_EQ(s[2].text(), "b");
  for (const Token* delimiter : {&open_token, &close_token}) {
    EXPECT_THROW((void)delimiter->text(), InternalError);
    Token copy = *delimiter;
    EXPECT_THROW(copy.set_text("x"), InternalError);
    EXPECT_THROW(copy.text_mut(), InternalError);
    // The refused write left the spans as they were.
    EXPECT_EQ(copy.group().whole, delimiter->group().whole);
    EXPECT_EQ(copy.group().close, delimiter->group().close);
  }
  for (const Token* leaf : {&s[1], &s[2]}) {
    EXPECT_THROW((void)leaf->group(), InternalError);
    Token copy = *leaf;
    EXPECT_THROW(copy.group_mut(), InternalError);
    EXPECT_EQ(copy.text(), leaf->text());
  }
#endif
}

}  // namespace
}  // namespace vexor
