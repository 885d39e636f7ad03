#include "derive/scan_expr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vec.h"
#include "test_inputs.h"
#include "test_util.h"

namespace vexor {
namespace {

using scan_detail::Table;

// The canonical text of what is left from `in`'s position, which may lie
// inside a group without delimiters.
std::string rest(const ParseStream& in) {
  TokenStream left;
  Cursor c = in.cursor();
  while (!c.eof()) {
    const Token* p = c.ptr();
    const Cursor next = p->kind == TokenKind::Open ? c.skip() : c.next_leaf();
    left.append(p, next.raw());
    c = next;
  }
  return left.to_string();
}

struct ScanCase {
  const char* input;
  // On success: the canonical text of the tokens left (a `,` and what
  // follows it, or nothing).
  const char* rest = "";
  // On failure: the message (or its start, with `prefix`), and the source
  // text its span covers.
  const char* error = nullptr;
  const char* at = nullptr;
  bool prefix = false;
};

class RuleCoverage : public scan_detail::ScanObserver {
 public:
  RuleCoverage() {
    for (size_t t = 0; t < scan_detail::kTableCount; ++t) {
      hit_.emplace_back(scan_detail::table_size(static_cast<Table>(t)), false);
    }
  }
  void on_rule(Table table, size_t rule) override {
    hit_.at(static_cast<size_t>(table)).at(rule) = true;
  }
  // "TABLE n" (1-based) for every rule never applied.
  Vec<std::string> unreached() const {
    Vec<std::string> out;
    for (size_t t = 0; t < hit_.size(); ++t) {
      for (size_t r = 0; r < hit_[t].size(); ++r) {
        if (!hit_[t][r]) {
          out.push_back(std::string(scan_detail::table_name(static_cast<Table>(t))) + " " +
                        std::to_string(r + 1));
        }
      }
    }
    return out;
  }

 private:
  Vec<Vec<bool>> hit_;
};

void check(const ScanCase& c, scan_detail::ScanObserver* observer = nullptr) {
  SCOPED_TRACE(c.input);
  const Lexed lexed = lex_ok(c.input);
  const TokenStream tokens = with_invisible_groups(lexed.tokens);
  ParseStream in(tokens);
  Status s = scan_detail::scan_expr(in, observer);
  if (c.error == nullptr) {
    ASSERT_TRUE(s.ok()) << "fails: " << s.error().entries().front().message;
    EXPECT_EQ(rest(in), canon(c.rest));
    return;
  }
  ASSERT_FALSE(s.ok()) << "stops before: " << rest(in);
  const std::string& message = s.error().entries().front().message;
  if (c.prefix) {
    EXPECT_EQ(message.substr(0, std::string(c.error).size()), c.error) << message;
  } else {
    EXPECT_EQ(message, c.error);
  }
  if (c.at != nullptr) {
    EXPECT_EQ(covered(c.input, lexed, s.error()), c.at);
  }
}

// Operands: the start of an expression (INIT and the tables it leads to for
// prefixes, labels and blocks).
const ScanCase kOperands[] = {
    {.input = "a, b", .rest = ", b"},
    {.input = "(a, b).0, z", .rest = ", z"},
    {.input = "[a, b][0], z", .rest = ", z"},
    {.input = "_ = f(), z", .rest = ", z"},
    {.input = "!flag, z", .rest = ", z"},
    {.input = "#[cfg(x)] a, z", .rest = ", z"},
    {.input = "*p, z", .rest = ", z"},
    {.input = "-1, z", .rest = ", z"},
    {.input = "-x.y, z", .rest = ", z"},
    {.input = "..=b, z", .rest = ", z"},
    {.input = "..b, z", .rest = ", z"},
    {.input = ".., z", .rest = ", z"},
    {.input = "1, z", .rest = ", z"},
    {.input = "\"s\", z", .rest = ", z"},
    {.input = "true, z", .rest = ", z"},
    {.input = "'label: loop { break 'label; }, z", .rest = ", z"},
    {.input = "loop { a, b }, z", .rest = ", z"},
    {.input = "unsafe { f(a, b) }, z", .rest = ", z"},
    {.input = "const { N }, z", .rest = ", z"},
    {.input = "&x, z", .rest = ", z"},
    {.input = "&&x, z", .rest = ", z"},
    {.input = "&mut x, z", .rest = ", z"},
    {.input = "&raw const x, z", .rest = ", z"},
    {.input = "&raw mut x, z", .rest = ", z"},
    // Without `const` or `mut`, `raw` is a variable.
    {.input = "&raw + 1, z", .rest = ", z"},
    {.input = "&raw, z", .rest = ", z"},
    // Paths: turbofish, qualified, absolute, keywords that may start a path.
    {.input = "f::<A, B>(x), z", .rest = ", z"},
    {.input = "f::<Vec<u8>>(x), z", .rest = ", z"},
    {.input = "<T as Trait>::f(x, y), z", .rest = ", z"},
    {.input = "<[T]>::len(s), z", .rest = ", z"},
    {.input = "::std::mem::take(x), z", .rest = ", z"},
    {.input = "self.0, z", .rest = ", z"},
    {.input = "Self::NEW, z", .rest = ", z"},
    {.input = "r#match, z", .rest = ", z"},
    {.input = "m!(a, b), z", .rest = ", z"},
    {.input = "vec![a, b], z", .rest = ", z"},
    {.input = "a != b, z", .rest = ", z"},
    {.input = "Point { x: 1, y: 2 }, z", .rest = ", z"},
    {.input = "a"},
};

// After an operand: casts, ranges, fields, methods, `?`, operators, calls.
const ScanCase kPostfix[] = {
    {.input = "x as u8, z", .rest = ", z"},
    {.input = "x as Vec<u8>, z", .rest = ", z"},
    {.input = "x as HashMap<K, V>, z", .rest = ", z"},
    {.input = "x as &dyn Trait, z", .rest = ", z"},
    // The type ends before `+`: it is the operator.
    {.input = "x as u8 + 1, z", .rest = ", z"},
    {.input = "a..=b, z", .rest = ", z"},
    {.input = "a..b, z", .rest = ", z"},
    {.input = "a.., z", .rest = ", z"},
    {.input = "a..", .rest = ""},
    {.input = ".. ..=b, z", .rest = ", z"},
    {.input = ".. .., z", .rest = ", z"},
    {.input = ".. .x, z", .rest = ", z"},
    {.input = "x.0, z", .rest = ", z"},
    {.input = "x.0.1, z", .rest = ", z"},
    {.input = "x.await, z", .rest = ", z"},
    {.input = "x.len(), z", .rest = ", z"},
    {.input = "x.r#fn(), z", .rest = ", z"},
    {.input = "x.method::<T, U>(a, b), z", .rest = ", z"},
    {.input = "x.field, z", .rest = ", z"},
    {.input = "x?, z", .rest = ", z"},
    {.input = "x??.y?, z", .rest = ", z"},
    {.input = "a + b * c - d / e % f, z", .rest = ", z"},
    {.input = "a && b || !c, z", .rest = ", z"},
    {.input = "a << 1 >> 2 & 3 | 4 ^ 5, z", .rest = ", z"},
    {.input = "a == b, z", .rest = ", z"},
    {.input = "a <= b, z", .rest = ", z"},
    {.input = "a >= b, z", .rest = ", z"},
    {.input = "a += 1, z", .rest = ", z"},
    {.input = "a -= 1, z", .rest = ", z"},
    {.input = "a *= 1, z", .rest = ", z"},
    {.input = "a /= 1, z", .rest = ", z"},
    {.input = "a %= 1, z", .rest = ", z"},
    {.input = "a ^= 1, z", .rest = ", z"},
    {.input = "a &= 1, z", .rest = ", z"},
    {.input = "a |= 1, z", .rest = ", z"},
    {.input = "a <<= 1, z", .rest = ", z"},
    {.input = "a >>= 1, z", .rest = ", z"},
    {.input = "a = b, z", .rest = ", z"},
    // A comparison is not a generic argument list.
    {.input = "a < b, c > d", .rest = ", c > d"},
    {.input = "f(x)(y)[0], z", .rest = ", z"},
};

// Closures and async blocks.
const ScanCase kClosures[] = {
    {.input = "|x, y| x + y, z", .rest = ", z"},
    {.input = "|| 1, z", .rest = ", z"},
    {.input = "|(a, b): (u8, u8), c| a, z", .rest = ", z"},
    {.input = "|x| -> u8 { x }, z", .rest = ", z"},
    {.input = "|x| -> Vec<u8> { x }, z", .rest = ", z"},
    {.input = "move |x| x, z", .rest = ", z"},
    {.input = "static move |x| x, z", .rest = ", z"},
    {.input = "static async move |x| x, z", .rest = ", z"},
    {.input = "async move |x| x, z", .rest = ", z"},
    {.input = "async |x| x, z", .rest = ", z"},
    {.input = "async { x }, z", .rest = ", z"},
    {.input = "async move { x }, z", .rest = ", z"},
    {.input = "const |x| x, z", .rest = ", z"},
    {.input = "for<'a> |x: &'a u8| x, z", .rest = ", z"},
    {.input = "for<'a, 'b> move |x: &'a u8, y: &'b u8| x, z", .rest = ", z"},
};

// `if`, `match`, `while`, `for`, `let`, `break`, `continue`, `return`,
// `yield`: the heads whose block ends them, and the patterns.
const ScanCase kControl[] = {
    {.input = "if c { 1 } else { 2 }, z", .rest = ", z"},
    {.input = "if c { 1 }, z", .rest = ", z"},
    {.input = "if a { 1 } else if b { 2 } else { 3 }, z", .rest = ", z"},
    {.input = "if 1 { }, z", .rest = ", z"},
    {.input = "if x.y { }, z", .rest = ", z"},
    {.input = "if a == b { }, z", .rest = ", z"},
    // The braces after a path in a head are its block, not a struct literal.
    {.input = "if S { } else { }, z", .rest = ", z"},
    {.input = "if if a { b } else { c } { d }, z", .rest = ", z"},
    {.input = "if let Some(x) = y { x }, z", .rest = ", z"},
    {.input = "match x { A => 1, B => 2 }, z", .rest = ", z"},
    {.input = "match x { _ => 1 }.y, z", .rest = ", z"},
    {.input = "while c { }, z", .rest = ", z"},
    {.input = "while let Some(x) = it.next() { }, z", .rest = ", z"},
    {.input = "for x in y { }, z", .rest = ", z"},
    {.input = "for (a, b) in y.iter() { }, z", .rest = ", z"},
    {.input = "for i in 0.. { }, z", .rest = ", z"},
    {.input = "for i in 0..n { }, z", .rest = ", z"},
    {.input = "let x = y, z", .rest = ", z"},
    {.input = "let box x = y, z", .rest = ", z"},
    {.input = "let mut x = y, z", .rest = ", z"},
    {.input = "let ref x = y, z", .rest = ", z"},
    {.input = "let _ = y, z", .rest = ", z"},
    {.input = "let m!() = y, z", .rest = ", z"},
    {.input = "let &x = y, z", .rest = ", z"},
    {.input = "let 0..=9 = y, z", .rest = ", z"},
    {.input = "let 0.. = y, z", .rest = ", z"},
    {.input = "let n @ 1 = y, z", .rest = ", z"},
    {.input = "let A | B = y, z", .rest = ", z"},
    {.input = "let 1 = y, z", .rest = ", z"},
    // The literal's `-` is part of it: PATTERN has no rule for `-` alone.
    {.input = "let -1 = y, z", .rest = ", z"},
    {.input = "let #[a] x = y, z", .rest = ", z"},
    {.input = "let <T>::C = y, z", .rest = ", z"},
    {.input = "break, z", .rest = ", z"},
    {.input = "break", .rest = ""},
    {.input = "break x, z", .rest = ", z"},
    {.input = "break 'a, z", .rest = ", z"},
    {.input = "break 'a x, z", .rest = ", z"},
    {.input = "break { x }, z", .rest = ", z"},
    // At a depth above zero the braces after `break` are the head's block.
    {.input = "while break { }, z", .rest = ", z"},
    {.input = "continue, z", .rest = ", z"},
    {.input = "continue 'a, z", .rest = ", z"},
    {.input = "return, z", .rest = ", z"},
    {.input = "return x, z", .rest = ", z"},
    {.input = "yield, z", .rest = ", z"},
    {.input = "yield x, z", .rest = ", z"},
};

// What may begin the value of `return` (and of `break`): the tokens that
// begin an expression go on in INIT, the others end the operand.
const ScanCase kExprStart[] = {
    {.input = "return r#x, z", .rest = ", z"},
    {.input = "return (x), z", .rest = ", z"},
    {.input = "return [x], z", .rest = ", z"},
    {.input = "return { x }, z", .rest = ", z"},
    {.input = "return 1, z", .rest = ", z"},
    {.input = "return -1, z", .rest = ", z"},
    {.input = "return - x, z", .rest = ", z"},
    {.input = "return !x, z", .rest = ", z"},
    {.input = "return *x, z", .rest = ", z"},
    {.input = "return |x| x, z", .rest = ", z"},
    {.input = "return &x, z", .rest = ", z"},
    {.input = "return ..x, z", .rest = ", z"},
    {.input = "return ..=x, z", .rest = ", z"},
    {.input = "return <T>::f(), z", .rest = ", z"},
    {.input = "return ::f(), z", .rest = ", z"},
    {.input = "return 'a: loop { }, z", .rest = ", z"},
    {.input = "return #[a] x, z", .rest = ", z"},
    {.input = "break 'a 'b: loop { }, z", .rest = ", z"},
    // Compound assignments and comparisons that share a first character with
    // a prefix operator: the value is absent and the operator applies to it.
    {.input = "return != x, z", .rest = ", z"},
    {.input = "return -= x, z", .rest = ", z"},
    {.input = "return *= x, z", .rest = ", z"},
    {.input = "return |= x, z", .rest = ", z"},
    {.input = "return &= x, z", .rest = ", z"},
    {.input = "return <= x, z", .rest = ", z"},
    {.input = "return <<= x, z", .rest = ", z"},
    {.input = "return + x, z", .rest = ", z"},
    {.input = "return? , z", .rest = ", z"},
};

// Groups without delimiters, written `$( ... )`: a whole one is an operand
// (or a closure parameter), and the leaf tests look into one.
const ScanCase kInvisible[] = {
    {.input = "$(a + b) * c, z", .rest = ", z"},
    {.input = "$(a, b), z", .rest = ", z"},
    {.input = "$() a, z", .rest = ", z"},
    {.input = "a $(+ b), z", .rest = ", z"},
    // The comma ending the argument may sit inside one.
    {.input = "a $(+ b, c)", .rest = ", c"},
    {.input = "$($(a)), z", .rest = ", z"},
    {.input = "|$(a | b)| a, z", .rest = ", z"},
    {.input = "|$(a | b)| -> u8 { 0 }, z", .rest = ", z"},
    {.input = "if $(c) { }, z", .rest = ", z"},
    {.input = "if c $({ }), z", .rest = ", z"},
    {.input = "x.$(len)(), z", .rest = ", z"},
    {.input = "x.$(0), z", .rest = ", z"},
    // After an operand a whole invisible group is taken before the end of the
    // argument is looked for, even when it starts with a comma.
    {.input = "a $(, b)", .rest = ""},
};

const ScanCase kFailures[] = {
    // No rule of POSTFIX takes `;`.
    {.input = "a; b", .error = "unsupported expression", .at = ";"},
    // `=` is taken as an assignment; then only NeedPath is left for `>`.
    {.input = "a => b", .error = "expected identifier", .at = ">"},
    // The input ends (or the argument does) before the head's block.
    {.input = "if c", .error = "unexpected end of input, unsupported expression", .at = "c"},
    {.input = "if c, z", .error = "unsupported expression", .at = ","},
    {.input = "match x, z", .error = "unsupported expression", .at = ","},
    {.input = "for x in y, z", .error = "unsupported expression", .at = ","},
    {.input = "while if c { }, z", .error = "unsupported expression", .at = ","},
    {.input = "", .error = "unexpected end of input, expected identifier", .at = ""},
    {.input = ", z", .error = "expected identifier", .at = ","},
    {.input = "fn", .error = "expected identifier, found keyword `fn`", .at = "fn"},
    {.input = "a + fn", .error = "expected identifier, found keyword `fn`", .at = "fn"},
    // A raw identifier is not the keyword it spells.
    {.input = "r#match x { }", .error = "unsupported expression", .at = "x"},
    {.input = "r#if c { }", .error = "unsupported expression", .at = "c"},
    {.input = "x.fn", .error = "unsupported expression", .at = "fn"},
    {.input = "x.", .error = "unexpected end of input, unsupported expression", .at = "."},
    {.input = "x.f::g()", .error = "expected `<`", .at = "g"},
    {.input = "x as, z", .error = "expected one of: ", .at = ",", .prefix = true},
    {.input = "|x| -> u8 x", .error = "unsupported expression", .at = "x"},
    {.input = "|x", .error = "unexpected end of input, unsupported expression", .at = "x"},
    {.input = "loop x", .error = "unsupported expression", .at = "x"},
    {.input = "unsafe fn", .error = "unsupported expression", .at = "fn"},
    {.input = "async x", .error = "unsupported expression", .at = "x"},
    {.input = "const x", .error = "unsupported expression", .at = "x"},
    {.input = "'a x", .error = "unsupported expression", .at = "x"},
    {.input = "#x", .error = "unsupported expression", .at = "x"},
    {.input = "move x", .error = "unsupported expression", .at = "x"},
    {.input = "for<'a> x", .error = "unsupported expression", .at = "x"},
    {.input = "if c { } else x", .error = "unsupported expression", .at = "x"},
    {.input = "let x: u8 = 1", .error = "expected identifier", .at = ":"},
    {.input = "let #a = y", .error = "expected square brackets", .at = "a"},
    {.input = "<T as>::f", .error = "expected identifier", .at = ">"},
    // Operators are spelled by joint punctuation: `. .` is not `..`, and
    // `< =` is `<` followed by an operand that cannot start with `=`.
    {.input = "a . . b", .error = "unsupported expression", .at = "."},
    {.input = "a < = b", .error = "expected identifier", .at = "="},
    {.input = "|x| - > u8 { x }", .error = "expected identifier", .at = ">"},
};

TEST(ScanExpr, Operands) {
  for (const ScanCase& c : kOperands) check(c);
}

TEST(ScanExpr, Postfix) {
  for (const ScanCase& c : kPostfix) check(c);
}

TEST(ScanExpr, Closures) {
  for (const ScanCase& c : kClosures) check(c);
}

TEST(ScanExpr, ControlFlow) {
  for (const ScanCase& c : kControl) check(c);
}

TEST(ScanExpr, ExpressionStart) {
  for (const ScanCase& c : kExprStart) check(c);
}

TEST(ScanExpr, InvisibleGroups) {
  for (const ScanCase& c : kInvisible) check(c);
}

TEST(ScanExpr, Failures) {
  for (const ScanCase& c : kFailures) check(c);
}

// Every rule of every table is applied by some row above.
TEST(ScanExpr, EveryRuleIsReached) {
  RuleCoverage coverage;
  struct Rows {
    const ScanCase* begin;
    const ScanCase* end;
  };
  const Rows all[] = {
      {std::begin(kOperands), std::end(kOperands)},
      {std::begin(kPostfix), std::end(kPostfix)},
      {std::begin(kClosures), std::end(kClosures)},
      {std::begin(kControl), std::end(kControl)},
      {std::begin(kExprStart), std::end(kExprStart)},
      {std::begin(kInvisible), std::end(kInvisible)},
      {std::begin(kFailures), std::end(kFailures)},
  };
  for (const Rows& rows : all) {
    for (const ScanCase* c = rows.begin; c != rows.end; ++c) check(*c, &coverage);
  }
  // Rules no input can reach would be listed here, each with the reason.
  const Vec<std::string> known_unreachable = {};
  EXPECT_EQ(coverage.unreached(), known_unreachable);
}

// A lifetime is a `'` joint to an identifier; the lexer never writes one
// otherwise, but tokens from elsewhere may.
TEST(ScanExpr, LifetimeNeedsJointQuote) {
  for (const Spacing spacing : {Spacing::Joint, Spacing::Alone}) {
    TokenStream tokens;
    tokens.push_punct('\'', spacing, Span::call_site());
    tokens.push_ident("a", Span::call_site());
    tokens.push_punct(':', Spacing::Alone, Span::call_site());
    tokens.push_ident("loop", Span::call_site());
    tokens.close_group(tokens.open_group(Delimiter::Brace, Span::call_site()));
    ParseStream in(tokens);
    EXPECT_EQ(scan_expr(in).ok(), spacing == Spacing::Joint);
  }
}

// The rules applied, in order, as "TABLE n" (1-based).
class Trace : public scan_detail::ScanObserver {
 public:
  void on_rule(Table table, size_t rule) override {
    if (!text.empty()) text += ", ";
    text += std::string(scan_detail::table_name(table)) + " " + std::to_string(rule + 1);
  }
  std::string text;
};

struct TraceCase {
  const char* input;
  const char* trace;
};

TEST(ScanExpr, RulesApplied) {
  const TraceCase cases[] = {
      {.input = "a, b", .trace = "INIT 28, PATH 4, POSTFIX 10"},
      {.input = "-1", .trace = "INIT 22, INIT 27, POSTFIX 10"},
      {.input = "m!(x)", .trace = "INIT 28, PATH 2, INIT 1, POSTFIX 10"},
      {.input = "if c { 1 } else { 2 }, z",
       .trace = "INIT 7, INIT 28, PATH 3, IF_THEN 1, IF_ELSE 2, POSTFIX 10"},
      {.input = "if c { 1 }", .trace = "INIT 7, INIT 28, PATH 3, IF_THEN 2, POSTFIX 10"},
      {.input = "|x, y| x",
       .trace = "INIT 25, CLOSURE_ARGS 2, CLOSURE_ARGS 2, CLOSURE_ARGS 2, CLOSURE_ARGS 1, "
                "CLOSURE_RET 2, INIT 28, PATH 4, POSTFIX 10"},
      {.input = "Point { x: 1 }", .trace = "INIT 28, PATH 4, POSTFIX 9, POSTFIX 10"},
      {.input = "a..", .trace = "INIT 28, PATH 4, POSTFIX 3, RANGE 5"},
  };
  for (const TraceCase& c : cases) {
    SCOPED_TRACE(c.input);
    const Lexed lexed = lex_ok(c.input);
    ParseStream in(lexed.tokens);
    Trace trace;
    ASSERT_TRUE(scan_detail::scan_expr(in, &trace).ok());
    EXPECT_EQ(trace.text, c.trace);
  }
}

// The scanner neither recurses nor backtracks: inputs far longer and deeper
// than any real argument finish, and stop where they should.
TEST(ScanExpr, LongInputs) {
  constexpr size_t kCount = 100000;
  struct Long {
    const char* name;
    std::string input;
  };
  std::string params = "|";
  std::string sum = "a";
  std::string heads;
  std::string blocks;
  std::string chain = "x";
  for (size_t i = 0; i < kCount; ++i) {
    params += (i ? ", p" : "p") + std::to_string(i);
    sum += " + a";
    heads += "if ";
    blocks += " {}";
    chain += ".f()?";
  }
  params += "| 0";
  const Long cases[] = {
      {.name = "closure parameters", .input = params + ", z"},
      {.name = "operators", .input = sum + ", z"},
      {.name = "pending heads", .input = heads + "c" + blocks + ", z"},
      {.name = "method chain", .input = chain + ", z"},
      {.name = "call arguments", .input = "f(" + sum + ", " + params + "), z"},
  };
  for (const Long& c : cases) {
    SCOPED_TRACE(c.name);
    const Lexed lexed = lex_ok(c.input);
    ParseStream in(lexed.tokens);
    ASSERT_TRUE(scan_expr(in).ok());
    EXPECT_EQ(rest(in), ", z");
  }

  // Groups without delimiters nested far below any parser bound:
  // `a $(+ a $(+ a ... , z))`, each `+ a` one level deeper.
  TokenStream deep;
  deep.push_ident("a", Span::call_site());
  Vec<size_t> opens;
  for (size_t i = 0; i < kCount; ++i) {
    opens.push_back(deep.open_group(Delimiter::None, Span::call_site()));
    deep.push_punct('+', Spacing::Alone, Span::call_site());
    deep.push_ident("a", Span::call_site());
  }
  deep.push_punct(',', Spacing::Alone, Span::call_site());
  deep.push_ident("z", Span::call_site());
  while (!opens.empty()) {
    deep.close_group(opens.back());
    opens.pop_back();
  }
  ParseStream in(deep);
  ASSERT_TRUE(scan_expr(in).ok());
  EXPECT_EQ(rest(in), ", z");
}

}  // namespace
}  // namespace vexor
