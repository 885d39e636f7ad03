// Depth bounds: every shape of nesting a derive input can have ends in the
// too-deep compile error, never in a stack overflow, and nesting just under
// the bound still expands, through the derive entry and through the bridge.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/entry.h"
#include "bridge/wire.h"
#include "common/limits.h"
#include "common/str_io.h"
#include "common/vec.h"
#include "derive/lib.h"
#include "lex/lex.h"

namespace vexor {
namespace {

// One shape of nesting: `item` with `@` replaced by `open` n times, `inner`,
// then `close` n times. Each repetition nests `levels` deeper (a type and a
// bound count one level each). An `any_depth` shape may expand at any depth:
// the core reads it by a loop, or reads format arguments again coarsely when
// the precise reading fails (too deep included). The `huge` ones also run at
// 100,000 repetitions.
struct Shape {
  const char* name;
  const char* item;
  const char* open;
  const char* inner;
  const char* close;
  size_t levels = 1;
  bool any_depth = false;
  bool huge = false;
};

constexpr const char* kTuple = "#[derive(Error, Debug)] #[error(\"x\")] pub struct S(@);";
constexpr const char* kGeneric =
    "#[derive(Error, Debug)] #[error(\"{0:?}\")] pub struct S<T>(@) where T: Debug;";

const Shape kShapes[] = {
    {.name = "paren_type", .item = kTuple, .open = "(", .inner = "u8", .close = ")", .huge = true},
    {.name = "tuple_type", .item = kTuple, .open = "(", .inner = "u8", .close = ",)"},
    {.name = "array_type", .item = kTuple, .open = "[", .inner = "u8", .close = "; 1]"},
    {.name = "slice_ref_type",
     .item = kTuple,
     .open = "&'static [",
     .inner = "u8",
     .close = "]",
     .levels = 2},
    {.name = "option",
     .item = kTuple,
     .open = "Option<",
     .inner = "u8",
     .close = ">",
     .huge = true},
    {.name = "option_of_param", .item = kGeneric, .open = "Option<", .inner = "T", .close = ">"},
    {.name = "tuple_of_param", .item = kGeneric, .open = "(", .inner = "T", .close = ",)"},
    {.name = "turbofish_path", .item = kTuple, .open = "Vec::<", .inner = "u8", .close = ">"},
    {.name = "qualified_path", .item = kGeneric, .open = "<", .inner = "T", .close = " as Tr>::A"},
    {.name = "reference", .item = kTuple, .open = "&'static ", .inner = "u8", .close = ""},
    {.name = "mut_pointer", .item = kTuple, .open = "*mut ", .inner = "u8", .close = ""},
    {.name = "fn_pointer", .item = kTuple, .open = "fn() -> ", .inner = "u8", .close = ""},
    {.name = "fn_arg", .item = kTuple, .open = "fn(", .inner = "u8", .close = ")"},
    {.name = "for_fn",
     .item = kTuple,
     .open = "for<'a> fn(&'a ",
     .inner = "u8",
     .close = ")",
     .levels = 2},
    {.name = "dyn_args",
     .item = kTuple,
     .open = "Box<dyn Tr<",
     .inner = "u8",
     .close = ">>",
     .levels = 3},
    {.name = "dyn_paren_args",
     .item = kTuple,
     .open = "Box<dyn Fn(",
     .inner = "u8",
     .close = ")>",
     .levels = 3},
    {.name = "assoc_binding",
     .item = kTuple,
     .open = "Box<dyn Iterator<Item = ",
     .inner = "u8",
     .close = ">>",
     .levels = 3},
    {.name = "impl_bound",
     .item = kTuple,
     .open = "impl Tr<",
     .inner = "u8",
     .close = ">",
     .levels = 2},
    {.name = "array_len_block",
     .item = "#[derive(Error, Debug)] #[error(\"x\")] pub struct S([u8; @]);",
     .open = "{",
     .inner = "1",
     .close = "}"},
    {.name = "const_arg_block",
     .item = "#[derive(Error, Debug)] #[error(\"x\")] pub struct S(A<@>);",
     .open = "{",
     .inner = "1",
     .close = "}"},
    {.name = "param_bound",
     .item = "#[derive(Error, Debug)] #[error(\"x\")] pub struct S<T: @>(T);",
     .open = "Tr<",
     .inner = "u8",
     .close = ">"},
    {.name = "param_default",
     .item = "#[derive(Error, Debug)] #[error(\"x\")] pub struct S<T = @>(T);",
     .open = "Option<",
     .inner = "u8",
     .close = ">"},
    {.name = "where_bound",
     .item = "#[derive(Error, Debug)] #[error(\"x\")] pub struct S<T>(T) where T: @;",
     .open = "Tr<",
     .inner = "u8",
     .close = ">"},
    {.name = "where_bounded_type",
     .item = "#[derive(Error, Debug)] #[error(\"x\")] pub struct S<T>(T) where @: Tr;",
     .open = "Option<",
     .inner = "T",
     .close = ">"},
    {.name = "named_field",
     .item = "#[derive(Error, Debug)] #[error(\"{f:?}\")] pub struct S<T> { f: @ }",
     .open = "Option<",
     .inner = "T",
     .close = ">"},
    {.name = "variant_field",
     .item =
         "#[derive(Error, Debug)] pub enum E<T> { #[error(\"{0:?}\")] V(@), #[error(\"w\")] W }",
     .open = "Option<",
     .inner = "T",
     .close = ">"},
    {.name = "discriminant",
     .item = "#[derive(Error, Debug)] pub enum E { #[error(\"a\")] A = @ }",
     .open = "(",
     .inner = "1",
     .close = ")"},
    {.name = "attr_groups",
     .item = "#[derive(Error, Debug)] #[doc(@)] #[error(\"x\")] pub struct S;",
     .open = "(",
     .inner = "a",
     .close = ")",
     .huge = true},
    {.name = "fmt_arg_parens",
     .item = "#[derive(Error, Debug)] #[error(\"{}\", @)] pub struct S;",
     .open = "(",
     .inner = "1",
     .close = ")"},
    {.name = "fmt_arg_blocks",
     .item = "#[derive(Error, Debug)] #[error(\"{}\", @)] pub struct S;",
     .open = "{",
     .inner = "1",
     .close = "}"},
    {.name = "fmt_named_arg",
     .item = "#[derive(Error, Debug)] #[error(\"{a}\", a = @)] pub struct S;",
     .open = "[",
     .inner = "1",
     .close = "]"},
    {.name = "fmt_arg_unary",
     .item = "#[derive(Error, Debug)] #[error(\"{}\", @)] pub struct S;",
     .open = "- ",
     .inner = "1",
     .close = "",
     .any_depth = true,
     .huge = true},
    {.name = "fmt_arg_not",
     .item = "#[derive(Error, Debug)] #[error(\"{}\", @)] pub struct S;",
     .open = "!",
     .inner = "true",
     .close = "",
     .any_depth = true},
    {.name = "fmt_arg_refs",
     .item = "#[derive(Error, Debug)] #[error(\"{}\", @)] pub struct S;",
     .open = "& ",
     .inner = "1",
     .close = "",
     .any_depth = true},
    {.name = "fmt_arg_cast",
     .item = "#[derive(Error, Debug)] #[error(\"{}\", 1 as @)] "
             "pub struct S;",
     .open = "Option<",
     .inner = "u8",
     .close = ">",
     .any_depth = true},
    {.name = "fmt_arg_if",
     .item = "#[derive(Error, Debug)] #[error(\"{}\", @)] pub struct S;",
     .open = "if c { ",
     .inner = "1",
     .close = " } else { 2 }"},
    {.name = "fmt_arg_closure",
     .item = "#[derive(Error, Debug)] #[error(\"{}\", @)] pub struct S;",
     .open = "|x| ",
     .inner = "1",
     .close = "",
     .any_depth = true},
    {.name = "fmt_arg_turbofish",
     .item = "#[derive(Error, Debug)] #[error(\"{}\", f::<@>())] pub struct S;",
     .open = "Option<",
     .inner = "u8",
     .close = ">",
     .any_depth = true},
    {.name = "transparent_field",
     .item = "#[derive(Error, Debug)] #[error(transparent)] pub struct S<T>(#[from] @);",
     .open = "Box<",
     .inner = "T",
     .close = ">"},
};

std::string nest(const Shape& s, size_t n) {
  std::string nested;
  for (size_t i = 0; i < n; ++i) nested += s.open;
  nested += s.inner;
  for (size_t i = 0; i < n; ++i) nested += s.close;
  std::string item = s.item;
  return item.replace(item.find('@'), 1, nested);
}

// The item's tokens without the lexer's depth bound: delimiters are matched
// here and only the text between them is lexed. Every token gets its own
// span and every literal a handle, as the bridge numbers them.
TokenStream tokens_of(std::string_view text) {
  TokenStream ts;
  Vec<size_t> open;
  uint32_t next_span = 1;
  uint32_t next_literal = 1;
  size_t segment = 0;
  auto flush = [&](size_t end) {
    Lexed lexed = lex(text.substr(segment, end - segment));
    EXPECT_FALSE(lexed.error) << text.substr(segment, end - segment);
    for (Token t : lexed.tokens.tokens()) {
      t.span = Span::input(next_span++);
      if (t.kind == TokenKind::Literal) t.lit_handle = next_literal++;
      ts.push(t);
    }
  };
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') in_string = !in_string;
    if (in_string) continue;
    static constexpr char kOpens[] = "([{";
    static constexpr char kCloses[] = ")]}";
    static constexpr Delimiter kDelims[] = {Delimiter::Parenthesis, Delimiter::Bracket,
                                            Delimiter::Brace};
    if (const char* o = std::strchr(kOpens, c); o && c) {
      flush(i);
      const Span open_span = Span::input(next_span++);
      const Span close_span = Span::input(next_span++);
      const Span whole = Span::input(next_span++);
      open.push_back(ts.open_group(kDelims[o - kOpens], open_span, close_span, whole));
      segment = i + 1;
    } else if (const char* cl = std::strchr(kCloses, c); cl && c) {
      flush(i);
      EXPECT_FALSE(open.empty()) << "unbalanced test item";
      if (open.empty()) return ts;
      EXPECT_EQ(ts[open.back()].delim, kDelims[cl - kCloses]) << "mismatched test item";
      ts.close_group(open.back());
      open.pop_back();
      segment = i + 1;
    }
  }
  flush(text.size());
  EXPECT_TRUE(open.empty()) << "unbalanced test item";
  return ts;
}

bool says_too_deep(const TokenStream& out) {
  for (const Token& t : out.tokens()) {
    if (t.kind == TokenKind::Literal && t.lit_kind == LiteralKind::Str &&
        t.text() == kTooDeepMessage) {
      return true;
    }
  }
  return false;
}

bool has_compile_error(const TokenStream& out) {
  for (const Token& t : out.tokens()) {
    if (t.is_ident("compile_error")) return true;
  }
  return false;
}

TokenStream through_bridge(const TokenStream& tokens) {
  const Vec<uint8_t> in = encode_input(tokens);
  Vec<uint8_t> out;
  EXPECT_TRUE(derive_buffer(in.data(), in.size(), derive_error, out));
  Result<TokenStream> decoded = decode_output(out.data(), out.size());
  if (!decoded.ok()) {
    ADD_FAILURE() << "output does not decode";
    return {};
  }
  return std::move(decoded).value();
}

// Levels an item may nest below the bound, allowing for its own groups.
constexpr size_t kUnderLevels = kMaxNesting - 4;
constexpr size_t kHuge = 100'000;

// Whether each repetition opens a group that the next one nests in. The
// lexer and the bridge's decoder bound those; the derive itself may skip a
// group it does not look into without counting it.
bool nests_groups(const Shape& s) {
  int depth = 0;
  for (const char* p = s.open; *p; ++p) {
    if (std::strchr("([{", *p)) ++depth;
    if (std::strchr(")]}", *p)) --depth;
  }
  return depth > 0;
}

size_t under(const Shape& s) { return kUnderLevels / s.levels; }

// Runs `fn` on a thread whose stack (`size` bytes, plus a guard page) is
// filled with a pattern first; returns how many bytes of it were written.
template <typename Fn>
size_t stack_high_water(size_t size, Fn fn) {
  const size_t page = 4096;
  void* mem =
      mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return SIZE_MAX;
  mprotect(mem, page, PROT_NONE);
  auto* stack = static_cast<unsigned char*>(mem) + page;
  std::memset(stack, 0xa5, size);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack, size);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<Fn*>(arg))();
    return nullptr;
  };
  size_t used = SIZE_MAX;
  if (pthread_create(&thread, &attr, run, &fn) == 0) {
    pthread_join(thread, nullptr);
    // Word by word: a byte loop over the whole stack is slow under ASan.
    constexpr uint64_t kPattern = 0xa5a5a5a5a5a5a5a5;
    size_t untouched = 0;
    uint64_t word;
    while (untouched + 8 <= size && (std::memcpy(&word, stack + untouched, 8), word == kPattern)) {
      untouched += 8;
    }
    used = size - untouched;
  }
  pthread_attr_destroy(&attr);
  munmap(mem, size + page);
  return used;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAsan = true;
#else
constexpr bool kAsan = false;
#endif
#else
constexpr bool kAsan = false;
#endif

// rustc calls a derive with about 7.4 MiB of its 8 MiB thread stack left;
// the derive keeps to a quarter of the 8 MiB. AddressSanitizer's frames are
// several times larger (and never reach rustc).
constexpr size_t kStackBudget = (kAsan ? 8 : 2) << 20;

// The sanitizers' frames are several times larger: the deep cases run on a
// thread with room for them, and the budget test below watches real use.
constexpr size_t kTestStack = 64 << 20;

TEST(Nesting, EveryShapeIsBoundedAndWorksBelowTheBound) {
  stack_high_water(kTestStack, [] {
    for (const Shape& shape : kShapes) {
      const bool groups = nests_groups(shape);
      for (size_t reps : {under(shape), kMaxNesting / shape.levels + 1, kHuge}) {
        if (reps == kHuge && !shape.huge) continue;
        SCOPED_TRACE(std::string(shape.name) + " x" + std::to_string(reps));
        const std::string text = nest(shape, reps);
        const bool too_deep = reps > under(shape);
        const Lexed lexed = lex(text);
        // The lexer counts delimiters only.
        if (groups && reps == kHuge) {
          ASSERT_TRUE(lexed.error);
          EXPECT_EQ(lexed.error->entries()[0].message, kTooDeepMessage);
        } else if (!groups || !too_deep) {
          ASSERT_FALSE(lexed.error) << lexed.error->entries()[0].message;
        }
        const TokenStream tokens = lexed.error ? tokens_of(text) : lexed.tokens;

        // What must not happen at any depth is a crash (of this test).
        const TokenStream direct = derive_error(tokens);
        const TokenStream bridged = through_bridge(tokens_of(text));
        EXPECT_TRUE(TokenStream::validate(direct.tokens()));
        if (!too_deep) {
          EXPECT_FALSE(has_compile_error(direct)) << direct.to_string().substr(0, 400);
          EXPECT_FALSE(has_compile_error(bridged)) << bridged.to_string().substr(0, 400);
        } else if (!shape.any_depth) {
          if (!groups) {
            EXPECT_TRUE(says_too_deep(direct)) << direct.to_string().substr(0, 400);
          }
          EXPECT_TRUE(says_too_deep(bridged)) << bridged.to_string().substr(0, 400);
        }
      }
    }
  });
}

TEST(Nesting, StackUseAtTheBoundFitsTheBudget) {
  for (const Shape& shape : kShapes) {
    const TokenStream tokens = tokens_of(nest(shape, under(shape)));
    const size_t used = stack_high_water(32 << 20, [&] { (void)derive_error(tokens); });
    EXPECT_LT(used, kStackBudget) << shape.name;
    std::printf("stack %-20s %5zu levels %6zu KiB\n", shape.name, under(shape) * shape.levels,
                used >> 10);
  }
}

}  // namespace
}  // namespace vexor
