/*
 * Runs the expansion of a derive's format string, and the reading of its arguments, on short
 * pieces of source text and compares the outcome with tables of expected results. A case joins
 * literal and arguments into one text, lexes it, splits the tokens into a Display, and lets
 * expand_shorthand rewrite that Display in place. The rewritten literal, bindings and bounds are
 * then turned back into text, so that a failure prints something readable. Errors are checked
 * through the source text their spans cover, which needs the same text that was lexed. Later tests
 * call the argument readers and the token walker directly, ending with input large and deep enough
 * to exhaust a recursive reader.
 */
#include "derive/fmt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vec.h"
#include "derive/ast.h"
#include "derive/attr.h"
#include "syntax/parse.h"
#include "test_inputs.h"
#include "test_util.h"

namespace vexor {
namespace {

using ast::ContainerKind;

// The format string and its arguments are lexed as one text, `"..." , args`,
// so that a diagnostic over the arguments can be read back against it.
std::string attr_text(const char* literal, const char* args) {
  // The arguments bring their own leading comma, so `"{0}"` and `, x` become `"{0}" , x`. With no
  // arguments the text just ends in a space, which adds no token.
  return std::string(literal) + " " + args;
}

// Splits the lexed text the way expand_shorthand expects it: token 0 is the literal, and
// everything after it, leading comma included, is the arguments. The text must start with the
// literal, because token 0 is taken without looking at its kind.
Display make_display(const Lexed& lexed) {
  Display d;
  const Vec<Token>& toks = lexed.tokens.tokens();
  // ASSERT_* returns without a value and so works only in void functions. This helper records the
  // failure and hands back an empty Display instead.
  if (toks.empty()) {
    ADD_FAILURE() << "no format literal";
    return d;
  }
  d.format_literal = toks[0];
  // For a literal on its own both pointers are equal, so the arguments stay empty.
  d.arguments.append(toks.data() + 1, toks.data() + toks.size());
  // The flag therefore starts as true for `"plain" , x`, where the literal has no brace that would
  // set it later.
  d.uses_write_macro = !d.arguments.empty();  // as the attribute reader sets it
  return d;
}

// Members written as in source: `code`, `r#type`, or `0` for a positional one.
Vec<MemberUnraw> make_members(const Vec<const char*>& members) {
  // The views borrow the characters of string literals in the case tables, which last for the
  // whole run. Only the vector of views is temporary.
  return ast::members_of(
      fields_with_members(Vec<std::string_view>(members.begin(), members.end())));
}

// Gives the literal as Rust source, with quotes and escapes. Expected texts must be escaped the
// same way: the raw string `r#"{msg} "q""#` comes back as `"{__display_msg} \"q\""`.
std::string literal_text(const Token& t) {
  String s;
  print_literal(t, s);
  return s;
}

// Writes each binding as `local = value` by way of a token stream, so that the spacing is the
// stream's own and can be compared with text that went through canon. Spans play no part in the
// result, so the span given to `=` is arbitrary here. The order of local_bindings is kept and is
// part of what gets compared.
Vec<std::string> binding_texts(const Display& d) {
  Vec<std::string> out;
  for (const LocalBinding& b : d.local_bindings) {
    TokenStream ts;
    ts.push(b.local);
    ts.push_punct('=', Spacing::Alone, Span::call_site());
    ts.append(b.value);
    out.push_back(ts.to_string());
  }
  return out;
}

// Lets the tables spell bindings as ordinary source, such as `msg.as_display()`, and still match
// the token spacing that binding_texts prints.
Vec<std::string> canon_all(const Vec<const char*>& texts) {
  Vec<std::string> out;
  for (const char* t : texts) out.push_back(canon(t));
  return out;
}

// Turns bounds into text such as `0:Display, 0:LowerHex, 1:Display`, where the number is the
// field's position in the member list. Order and repeats show in the text, so both count in a
// comparison.
std::string bounds_text(const Vec<FieldBound>& bounds) {
  // Indexed by the numeric value of Trait, so the names have to stay in the order of its
  // enumerators, and a new enumerator needs a name here.
  static constexpr const char* kNames[] = {"Debug",   "Display", "Octal",    "LowerHex", "UpperHex",
                                           "Pointer", "Binary",  "LowerExp", "UpperExp"};
  std::string s;
  for (const FieldBound& b : bounds) {
    if (!s.empty()) s += ", ";
    s += std::to_string(b.field) + ":" + kNames[static_cast<int>(b.trait)];
  }
  return s;
}

// One input for expand_shorthand with everything expected of it. The defaults describe a named
// struct without arguments for which no flag is set and nothing is recorded, so a row states only
// what differs. Designated initializers must follow the order of declaration, which matters when a
// field is added or moved.
struct ShorthandCase {
  const char* name;
  const char* literal;  // as written in source
  // Begins with the comma that follows the literal in source; empty means that there are no
  // arguments.
  const char* args = "";
  // The position in this list is the field number used by bounds. In the worked example `code` is
  // 0 and `msg` is 1.
  Vec<const char*> fields = {};
  // Reaches the expansion only as words for its error message. Whether fields are reached by name
  // or by number follows from the members.
  ContainerKind kind = ContainerKind::Struct;
  // The rewritten literal as Rust source; null: the user's literal is kept,
  // token for token.
  const char* expected = nullptr;
  // In order of first use in the literal: `{msg} {msg:?}` gives `__display_msg` and then
  // `__field_msg`. A second use of the same local adds no entry.
  Vec<const char*> bindings = {};  // `local = value`
  // Sorted by field and then by trait, not by use: `{msg} {msg:?}` lists Debug before Display. A
  // field used just as a width or precision gets a binding but no bound, as `{:>1$}` shows.
  Vec<FieldBound> bounds = {};
  // True when there are arguments or when the literal holds any brace, even the escaped `}}`
  // alone. Malformed literals set it too.
  bool write = false;
  // Set by a placeholder without a colon that has a name or an index, even if that is no field, as
  // in `{other}`. It stays false for `{}`, for `{a:}`, and for a name that an explicit argument
  // defines.
  bool adapter = false;
  // Set by `{self}` without a spec, where Display would call itself; `{self:?}` leaves it false.
  bool self_display = false;
};

constexpr Trait kDebug = Trait::Debug;
constexpr Trait kDisplay = Trait::Display;

// The worked example shows the main path. `{code:#x}` ends in `x`, so it asks for LowerHex and
// reads the plain local `__field_code`. `{msg}` has no colon, so it asks for Display and reads
// `__display_msg`, bound through as_display(). The later `{code}` needs Display on a field that
// already has a local, but under another prefix, so it gets a second binding, `__display_code`.
TEST(ExpandShorthand, Rewrites) {
  // A local is its prefix followed by `_` and the field name, or directly by the index:
  // `__field_msg`, `__field0`. The value for a positional field is `_0`, `_1` and so on. If an
  // explicit argument already has the local's name, underscores are put in front one at a time:
  // with `__field0` and `___field0` taken, `{0:x}` reads `____field0`.
  const ShorthandCase cases[] = {
      {.name = "worked example",
       .literal = R"~("code {code:#x}: {msg} ({code})")~",
       .fields = {"code", "msg"},
       .expected = R"~("code {__field_code:#x}: {__display_msg} ({__display_code})")~",
       .bindings = {"__field_code = code", "__display_msg = msg.as_display()",
                    "__display_code = code.as_display()"},
       .bounds = {{0, kDisplay}, {0, Trait::LowerHex}, {1, kDisplay}},
       .write = true,
       .adapter = true},
      {.name = "escaped braces",
       .literal = R"~("{{name}}")~",
       .fields = {"name"},
       .expected = R"~("{{name}}")~",
       .write = true},
      {.name = "escaped braces around a placeholder",
       .literal = R"~("{{{msg}}}")~",
       .fields = {"msg"},
       .expected = R"~("{{{__display_msg}}}")~",
       .bindings = {"__display_msg = msg.as_display()"},
       .bounds = {{0, kDisplay}},
       .write = true,
       .adapter = true},
      {.name = "a closing brace alone sets the write flag",
       .literal = R"~("a }} b")~",
       .fields = {"a"},
       .expected = R"~("a }} b")~",
       .write = true},
      {.name = "no braces, no arguments",
       .literal = R"~("plain")~",
       .fields = {"plain"},
       .expected = R"~("plain")~"},
      {.name = "no braces, with arguments",
       .literal = R"~("plain")~",
       .args = ", x",
       .fields = {"x"},
       .expected = R"~("plain")~",
       .write = true},
      {.name = "{} refers to an explicit argument",
       .literal = R"~("{}")~",
       .args = ", x",
       .fields = {"x"},
       .expected = R"~("{}")~",
       .write = true},
      {.name = "{:?} too",
       .literal = R"~("{:?}")~",
       .args = ", x",
       .fields = {"x"},
       .expected = R"~("{:?}")~",
       .write = true},
      {.name = "{_}",
       .literal = R"~("{_}")~",
       .fields = {"_"},
       .expected = R"~("{_}")~",
       .write = true},
      {.name = "a raw identifier in a placeholder is left alone",
       .literal = R"~("{r#type}")~",
       .fields = {"r#type"},
       .expected = R"~("{r#type}")~",
       .write = true},
      {.name = "a keyword placeholder names a raw field",
       .literal = R"~("{type}")~",
       .fields = {"r#type"},
       .expected = R"~("{__display_type}")~",
       .bindings = {"__display_type = r#type.as_display()"},
       .bounds = {{0, kDisplay}},
       .write = true,
       .adapter = true},
      {.name = "an explicit name wins over a field",
       .literal = R"~("{msg}")~",
       .args = ", msg = other",
       .fields = {"msg"},
       .expected = R"~("{msg}")~",
       .write = true},
      {.name = "an explicit name matches a raw field name without its prefix",
       .literal = R"~("{type}")~",
       .args = ", r#type = 1",
       .fields = {"r#type"},
       .expected = R"~("{type}")~",
       .write = true},
      {.name = "a local that clashes with an explicit name is lengthened",
       .literal = R"~("{msg}")~",
       .args = ", __display_msg = 1",
       .fields = {"msg"},
       .expected = R"~("{___display_msg}")~",
       .bindings = {"___display_msg = msg.as_display()"},
       .bounds = {{0, kDisplay}},
       .write = true,
       .adapter = true},
      {.name = "lengthened until it clashes with nothing",
       .literal = R"~("{0:x}")~",
       .args = ", __field0 = 1, ___field0 = 2",
       .fields = {"0"},
       .kind = ContainerKind::TupleStruct,
       .expected = R"~("{____field0:x}")~",
       .bindings = {"____field0 = _0"},
       .bounds = {{0, Trait::LowerHex}},
       .write = true},
      {.name = "one binding, two references",
       .literal = R"~("{msg} {msg}")~",
       .fields = {"msg"},
       .expected = R"~("{__display_msg} {__display_msg}")~",
       .bindings = {"__display_msg = msg.as_display()"},
       .bounds = {{0, kDisplay}},
       .write = true,
       .adapter = true},
      {.name = "two prefixes, two bindings",
       .literal = R"~("{msg} {msg:?}")~",
       .fields = {"msg"},
       .expected = R"~("{__display_msg} {__field_msg:?}")~",
       .bindings = {"__display_msg = msg.as_display()", "__field_msg = msg"},
       .bounds = {{0, kDebug}, {0, kDisplay}},
       .write = true,
       .adapter = true},
      {.name = "pointer",
       .literal = R"~("{ptr:p}")~",
       .fields = {"ptr"},
       .expected = R"~("{__pointer_ptr:p}")~",
       .bindings = {"__pointer_ptr = ::vexor::__private::Var(ptr)"},
       .bounds = {{0, Trait::Pointer}},
       .write = true},
      {.name = "positional pointer",
       .literal = R"~("{0:p}")~",
       .fields = {"0"},
       .kind = ContainerKind::TupleStruct,
       .expected = R"~("{__pointer0:p}")~",
       .bindings = {"__pointer0 = ::vexor::__private::Var(_0)"},
       .bounds = {{0, Trait::Pointer}},
       .write = true},
      {.name = "every trait by the last character of the spec",
       .literal = R"~("{a:?}{a:o}{a:#x}{a:X}{a:p}{a:b}{a:e}{a:E}{a:>8}")~",
       .fields = {"a"},
       .expected = R"~("{__field_a:?}{__field_a:o}{__field_a:#x}{__field_a:X}{__pointer_a:p})~"
                   R"~({__field_a:b}{__field_a:e}{__field_a:E}{__field_a:>8}")~",
       .bindings = {"__field_a = a", "__pointer_a = ::vexor::__private::Var(a)"},
       .bounds = {{0, kDebug},
                  {0, kDisplay},
                  {0, Trait::Octal},
                  {0, Trait::LowerHex},
                  {0, Trait::UpperHex},
                  {0, Trait::Pointer},
                  {0, Trait::Binary},
                  {0, Trait::LowerExp},
                  {0, Trait::UpperExp}},
       .write = true},
      {.name = "a bare colon is a spec: Display without the adapter",
       .literal = R"~("{a:}")~",
       .fields = {"a"},
       .expected = R"~("{__field_a:}")~",
       .bindings = {"__field_a = a"},
       .bounds = {{0, kDisplay}},
       .write = true},
      {.name = "tuple fields by index",
       .literal = R"~("{1} {0:?}")~",
       .fields = {"0", "1"},
       .kind = ContainerKind::TupleStruct,
       .expected = R"~("{__display1} {__field0:?}")~",
       .bindings = {"__display1 = _1.as_display()", "__field0 = _0"},
       .bounds = {{0, kDebug}, {1, kDisplay}},
       .write = true,
       .adapter = true},
      {.name = "leading zeros",
       .literal = R"~("{00}")~",
       .fields = {"0"},
       .kind = ContainerKind::TupleStruct,
       .expected = R"~("{__display0}")~",
       .bindings = {"__display0 = _0.as_display()"},
       .bounds = {{0, kDisplay}},
       .write = true,
       .adapter = true},
      {.name = "an index that is not a field loses its leading zeros",
       .literal = R"~("{007}")~",
       .args = ", a, b, c, d, e, f, g, h",
       .fields = {"a"},
       .expected = R"~("{7}")~",
       .write = true,
       .adapter = true},
      {.name = "positional argument with {} in a tuple struct",
       .literal = R"~("{}")~",
       .args = ", x",
       .fields = {"0"},
       .kind = ContainerKind::TupleStruct,
       .expected = R"~("{}")~",
       .write = true},
      {.name = "index without explicit positional argument in a tuple struct",
       .literal = R"~("{0}")~",
       .args = ", n = 1",
       .fields = {"0"},
       .kind = ContainerKind::TupleStruct,
       .expected = R"~("{__display0}")~",
       .bindings = {"__display0 = _0.as_display()"},
       .bounds = {{0, kDisplay}},
       .write = true,
       .adapter = true},
      {.name = "index with a positional argument on named fields",
       .literal = R"~("{0}")~",
       .args = ", x",
       .fields = {"x"},
       .expected = R"~("{0}")~",
       .write = true,
       .adapter = true},
      {.name = "arguments read by the fallback have no positional one",
       .literal = R"~("{0}")~",
       .args = ", a; b, c = 1",
       .fields = {"0"},
       .kind = ContainerKind::TupleVariant,
       .expected = R"~("{__display0}")~",
       .bindings = {"__display0 = _0.as_display()"},
       .bounds = {{0, kDisplay}},
       .write = true,
       .adapter = true},
      {.name = "{self}",
       .literal = R"~("{self}")~",
       .expected = R"~("{self}")~",
       .write = true,
       .adapter = true,
       .self_display = true},
      {.name = "{self:?}",
       .literal = R"~("{self:?}")~",
       .expected = R"~("{self:?}")~",
       .write = true},
      {.name = "a name that is no field",
       .literal = R"~("{other}")~",
       .fields = {"msg"},
       .expected = R"~("{other}")~",
       .write = true,
       .adapter = true},
      {.name = "largest index",
       .literal = R"~("{4294967295}")~",
       .fields = {"a"},
       .expected = R"~("{4294967295}")~",
       .write = true,
       .adapter = true},
      {.name = "a non-ASCII field",
       .literal = R"~("{café:p} {größe} {größe:?}")~",
       .fields = {"café", "größe"},
       .expected = R"~("{__pointer_café:p} {__display_größe} {__field_größe:?}")~",
       .bindings = {"__pointer_café = ::vexor::__private::Var(café)",
                    "__display_größe = größe.as_display()", "__field_größe = größe"},
       .bounds = {{0, Trait::Pointer}, {1, kDebug}, {1, kDisplay}},
       .write = true,
       .adapter = true},
      {.name = "a non-ASCII name is one word",
       .literal = R"~("{café} {é}")~",
       .fields = {"caf", "msg"},
       .expected = R"~("{café} {é}")~",
       .write = true,
       .adapter = true},
      {.name = "a non-ASCII field at the start of the name",
       .literal = R"~("{é:?}")~",
       .fields = {"é"},
       .expected = R"~("{__field_é:?}")~",
       .bindings = {"__field_é = é"},
       .bounds = {{0, kDebug}},
       .write = true},
      // The compiler normalises identifiers in source, not names in format
      // strings: a decomposed spelling names no field, as it names no local.
      {.name = "a decomposed spelling is another name",
       .literal = R"~("{größe}")~",
       .fields = {"größe"},
       .expected = R"~("{größe}")~",
       .write = true,
       .adapter = true},
      {.name = "a keyword field binds through a raw identifier",
       .literal = R"~("{match:?}")~",
       .fields = {"r#match"},
       .expected = R"~("{__field_match:?}")~",
       .bindings = {"__field_match = r#match"},
       .bounds = {{0, kDebug}},
       .write = true},
      {.name = "raw string",
       .literal = R"~(r#"{msg} "q""#)~",
       .fields = {"msg"},
       .expected = R"~("{__display_msg} \"q\"")~",
       .bindings = {"__display_msg = msg.as_display()"},
       .bounds = {{0, kDisplay}},
       .write = true,
       .adapter = true},
      {.name = "escapes are read before scanning",
       .literal = R"~("\x7bmsg}\n")~",
       .fields = {"msg"},
       .expected = R"~("{__display_msg}\n")~",
       .bindings = {"__display_msg = msg.as_display()"},
       .bounds = {{0, kDisplay}},
       .write = true,
       .adapter = true},
      // Malformed strings stay as written, and nothing but the write flag
      // is recorded, even for placeholders before the fault.
      {.name = "unmatched brace at the end",
       .literal = R"~("{msg} {")~",
       .fields = {"msg"},
       .write = true},
      {.name = "member not closed", .literal = R"~("{msg")~", .fields = {"msg"}, .write = true},
      {.name = "spec not closed",
       .literal = R"~("{msg} {msg:x")~",
       .fields = {"msg"},
       .write = true},
      {.name = "index beyond 32 bits",
       .literal = R"~("{msg} {4294967296}")~",
       .fields = {"msg"},
       .write = true},
      {.name = "a lone brace without any placeholder", .literal = R"~("{")~", .write = true},
      // A trait the formatting macro does not know, anywhere in a string
      // that would be rewritten.
      {.name = "unknown trait",
       .literal = R"~("code {code:q} more")~",
       .fields = {"code"},
       .write = true},
      {.name = "unknown trait after rewritten placeholders",
       .literal = R"~("{a} {b:?} {:>5w10}")~",
       .fields = {"a", "b"},
       .write = true},
      {.name = "a word before ? that is not a hex trait",
       .literal = R"~("{a} {b:e?}")~",
       .fields = {"a", "b"},
       .write = true},
      {.name = "digits then an unknown word",
       .literal = R"~("{a} {0:1e5 }")~",
       .fields = {"a"},
       .write = true},
      {.name = "every known spec is still rewritten",
       .literal = R"~("{a:#010b}{a:w$}{a:.*}{a:x?}{a:#X?}{a:08.3e}{a:_^5E}{a:+o }{a:5?}{a:p}")~",
       .args = ", w = 1",
       .fields = {"a"},
       .expected = R"~("{__field_a:#010b}{__field_a:w$}{__field_a:.*}{__field_a:x?})~"
                   R"~({__field_a:#X?}{__field_a:08.3e}{__field_a:_^5E}{__field_a:+o })~"
                   R"~({__field_a:5?}{__pointer_a:p}")~",
       .bindings = {"__field_a = a", "__pointer_a = ::vexor::__private::Var(a)"},
       // `x?` asks for Debug; `+o ` ends in a space, which reads as Display.
       .bounds = {{0, kDebug},
                  {0, kDisplay},
                  {0, Trait::Pointer},
                  {0, Trait::Binary},
                  {0, Trait::LowerExp},
                  {0, Trait::UpperExp}},
       .write = true},
      {.name = "width and precision of positional fields",
       .literal = R"~("[{0:>1$}] [{0:.1$}] [{0:^1$.2$}] {1}")~",
       .fields = {"0", "1", "2"},
       .kind = ContainerKind::TupleStruct,
       .expected = R"~("[{__field0:>__field1$}] [{__field0:.__field1$}] )~"
                   R"~([{__field0:^__field1$.__field2$}] {__display1}")~",
       .bindings = {"__field0 = _0", "__field1 = _1", "__field2 = _2",
                    "__display1 = _1.as_display()"},
       .bounds = {{0, kDisplay}, {1, kDisplay}},
       .write = true,
       .adapter = true},
      {.name = "flags and fills before a width",
       .literal = R"~("{0:0$} {0:01$} {0:$>1$} {0:é^1$} {0:+#01$x} {0:5.1$}")~",
       .fields = {"0", "1"},
       .kind = ContainerKind::TupleVariant,
       .expected = R"~("{__field0:__field0$} {__field0:0__field1$} {__field0:$>__field1$} )~"
                   R"~({__field0:é^__field1$} {__field0:+#0__field1$x} {__field0:5.__field1$}")~",
       .bindings = {"__field0 = _0", "__field1 = _1"},
       .bounds = {{0, kDisplay}, {0, Trait::LowerHex}},
       .write = true},
      {.name = "a count without a member, after a name that is no field",
       .literal = R"~("{:>1$} {other:.1$}")~",
       .fields = {"0", "1"},
       .kind = ContainerKind::TupleStruct,
       .expected = R"~("{:>__field1$} {other:.__field1$}")~",
       .bindings = {"__field1 = _1"},
       .write = true},
      {.name = "an index count is an explicit argument beside explicit positional ones",
       .literal = R"~("{:>1$}")~",
       .args = ", _0, 5",
       .fields = {"0", "1"},
       .kind = ContainerKind::TupleStruct,
       .expected = R"~("{:>1$}")~",
       .write = true},
      {.name = "named counts, unless an explicit argument or no field has the name",
       .literal = R"~("{x:>w$.p$} {x:>width$} {x:1$} {x:*^n$}")~",
       .args = ", p = 2",
       .fields = {"x", "w", "n"},
       .expected = R"~("{__field_x:>__field_w$.p$} {__field_x:>width$} {__field_x:1$} )~"
                   R"~({__field_x:*^__field_n$}")~",
       .bindings = {"__field_x = x", "__field_w = w", "__field_n = n"},
       .bounds = {{0, kDisplay}},
       .write = true},
      {.name = "precision from the next argument and literal counts stay",
       .literal = R"~("{0:.*} {0:8.3}")~",
       .args = ", 2",
       .fields = {"a", "b"},
       .expected = R"~("{0:.*} {0:8.3}")~",
       .write = true},
      {.name = "an unknown trait with nothing rewritten is the macro's to report",
       .literal = R"~("{:q} {{a:q}}")~",
       .fields = {"a"},
       .expected = R"~("{:q} {{a:q}}")~",
       .write = true},
  };
  // Each row gets its own text, tokens and Display, because the expansion changes the Display it
  // is called on.
  for (const ShorthandCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = attr_text(c.literal, c.args);
    const Lexed lexed = lex_ok(src);
    Display d = make_display(lexed);
    // Copied before the call, since expand_shorthand may replace format_literal. The copy is what
    // a literal that has to stay as written is compared with.
    const Token original = d.format_literal;
    Status s = d.expand_shorthand(make_members(c.fields), ast::to_string(c.kind));
    // A row that fails is reported and skipped, so the rows after it still run. The message is the
    // first entry of the error.
    if (!s.ok()) {
      ADD_FAILURE() << "fails: " << s.error().entries().front().message;
      continue;
    }
    // A well-formed string is built anew even if no placeholder changes: `"{{name}}"` and
    // `"plain"` keep their text but become Str literals. Text alone could not tell that from a
    // literal left alone, so the kind is checked as well.
    if (c.expected) {
      EXPECT_EQ(d.format_literal.lit_kind, LiteralKind::Str);
      EXPECT_EQ(literal_text(d.format_literal), c.expected);
    } else {
      // The original token stays when the string is malformed, or when a rewrite meets a trait the
      // macro does not know. In `{msg} {4294967296}` the index is one past the largest 32-bit
      // value, so the whole string is left alone and `msg` is not bound either. The unknown trait
      // in `{:q}` alone does not lead here, because nothing in that string is rewritten.
      EXPECT_EQ(d.format_literal.lit_kind, LiteralKind::Input);
      EXPECT_EQ(d.format_literal.text(), original.text());
    }
    // Holds for both outcomes: a rewritten literal takes over the span of the one it replaces, so
    // a message about it still points at the user's string.
    EXPECT_EQ(d.format_literal.span, original.span);
    EXPECT_EQ(binding_texts(d), canon_all(c.bindings));
    // Both sides go through the same function, so a mismatch prints trait names and field numbers
    // rather than raw values.
    EXPECT_EQ(bounds_text(d.required_bounds), bounds_text(c.bounds));
    EXPECT_EQ(d.uses_write_macro, c.write);
    EXPECT_EQ(d.needs_display_adapter, c.adapter);
    EXPECT_EQ(d.recursive_self_display, c.self_display);
    // The arguments are read to find explicit names but must come out unchanged. A second Display
    // from the same tokens serves as the reference.
    EXPECT_EQ(d.arguments, make_display(lexed).arguments);
  }
}

// A row for input that must be refused: a placeholder gives a number, the fields are positional,
// and there is a positional argument too. In `"{0}" , x` the `0` could mean field 0 or the
// argument `x`.
struct AmbiguousCase {
  const char* name;
  const char* literal;
  const char* args;
  Vec<const char*> fields;
  ContainerKind kind;
  // Compared as a whole, including the words for the container kind.
  const char* message;
  const char* covers;  // the source text the message spans
  // Whether the arguments go through the leading-dot rewriting first, as
  // the attribute reader sends them.
  bool shorthand = false;
};

// The error wins over every later step. `{99999999999}` does not fit 32 bits and would otherwise
// be kept as malformed, yet beside a positional argument it is reported as ambiguous, because a
// leading digit is enough. In `{} {0}` the first placeholder passes and the second raises the
// error.
TEST(ExpandShorthand, AmbiguousPositional) {
  constexpr const char* kTupleStruct =
      "ambiguous reference to positional arguments by number in a tuple struct; "
      "change this to a named argument";
  constexpr const char* kTupleVariant =
      "ambiguous reference to positional arguments by number in a tuple variant; "
      "change this to a named argument";
  // The message covers the first positional argument, not the first argument. In `, n = 1, f(a, b)
  // + 1, y` the named `n` is passed over and the span runs over `f(a, b) + 1`; the comma inside
  // the parentheses does not end it.
  const AmbiguousCase cases[] = {
      {.name = "tuple struct",
       .literal = R"~("{0}")~",
       .args = ", x",
       .fields = {"0"},
       .kind = ContainerKind::TupleStruct,
       .message = kTupleStruct,
       .covers = "x"},
      {.name = "tuple variant, spanning the whole first positional argument",
       .literal = R"~("{1}")~",
       .args = ", n = 1, f(a, b) + 1, y",
       .fields = {"0", "1"},
       .kind = ContainerKind::TupleVariant,
       .message = kTupleVariant,
       .covers = "f(a, b) + 1"},
      {.name = "raised before the index is read",
       .literal = R"~("{99999999999}")~",
       .args = ", x",
       .fields = {"0"},
       .kind = ContainerKind::TupleStruct,
       .message = kTupleStruct,
       .covers = "x"},
      {.name = "at the first placeholder that starts with a digit",
       .literal = R"~("{} {0}")~",
       .args = ", x",
       .fields = {"0"},
       .kind = ContainerKind::TupleVariant,
       .message = kTupleVariant,
       .covers = "x"},
      {.name = "rewritten fields in the argument",
       .literal = R"~("{0}")~",
       .args = ", .0 + .1.0 * .x",
       .fields = {"0", "1"},
       .kind = ContainerKind::TupleVariant,
       .message = kTupleVariant,
       .covers = "0 + .1.0 * .x",
       .shorthand = true},
  };
  for (const AmbiguousCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = attr_text(c.literal, c.args);
    const Lexed lexed = lex_ok(src);
    Display d = make_display(lexed);
    // Turns `.0`-style field references into plain tokens before the expansion sees them. The
    // expected text starts at `0` and not at the dot before it, so the rewritten first token has
    // the place of the `0`.
    if (c.shorthand) {
      ParseStream input(d.arguments);
      Result<TokenStream> rewritten = parse_token_expr(input, false);
      ASSERT_TRUE(rewritten.ok());
      // Replaced only after the parse has finished and succeeded, since input was set up on the
      // old arguments.
      d.arguments = std::move(rewritten).value();
    }
    Status s = d.expand_shorthand(make_members(c.fields), ast::to_string(c.kind));
    // Everything below reads the error, which exists only if the call failed, so the test stops
    // here otherwise.
    ASSERT_FALSE(s.ok());
    const Diagnostic& diag = s.error();
    ASSERT_EQ(diag.entries().size(), 1u);
    EXPECT_EQ(diag.entries()[0].message, c.message);
    // Maps the diagnostic's spans back to the text, which is why src has to be exactly what was
    // lexed.
    EXPECT_EQ(covered(src, lexed, diag), c.covers);
    // Spans as the user wrote them: one that resolves at the call site
    // would put the message inside the derive's expansion.
    EXPECT_EQ(diag.entries()[0].first, Span::input(diag.entries()[0].first.loc));
    // Building a span from its own location gives one that resolves as plain input. Equality
    // therefore checks how the span resolves and not just where it points.
    EXPECT_EQ(diag.entries()[0].last, Span::input(diag.entries()[0].last.loc));
    // A refused literal is left as the user wrote it, and no binding is recorded for it.
    EXPECT_EQ(d.format_literal.lit_kind, LiteralKind::Input);
    EXPECT_TRUE(d.local_bindings.empty());
  }
}

// Ties each container kind to the words that ast::to_string puts into the message. The same
// ambiguous input is used for every kind, so the words are the only part that differs.
TEST(ExpandShorthand, ContainerWords) {
  const struct {
    ContainerKind kind;
    const char* word;
  } cases[] = {
      {ContainerKind::Struct, "struct"},
      {ContainerKind::TupleStruct, "tuple struct"},
      {ContainerKind::UnitStruct, "unit struct"},
      {ContainerKind::StructVariant, "struct variant"},
      {ContainerKind::TupleVariant, "tuple variant"},
      {ContainerKind::UnitVariant, "unit variant"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const Lexed lexed = lex_ok(R"~("{0}" , x)~");
    Display d = make_display(lexed);
    // The message needs a positional field, whatever the kind says.
    Status s = d.expand_shorthand(make_members({"0"}), ast::to_string(c.kind));
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().entries()[0].message,
              std::string("ambiguous reference to positional arguments by number in a ") + c.word +
                  "; change this to a named argument");
  }
}

// Where each token of the first binding points: `L` the format literal,
// `C` the call site, one letter per token (delimiters included). Locals
// resolve where they are bound: `l` is at the literal but resolves at the
// call site (a field's local, read by the value), `c` is at the call site
// but resolves as the literal does (read by the format string).
std::string span_letters(const TokenStream& ts, Span literal) {
  // A span carries a place and, apart from it, the context in which names resolve. resolved_at
  // keeps the place of the span it is called on and takes the context of its argument, which gives
  // the two mixed cases.
  const Span call = Span::call_site();
  std::string s;
  // The token list is flat, so an opening and a closing delimiter each give a letter, and `::`
  // gives two. The path in `::vexor::__private::Var(ptr)` is nine tokens, which with `(` makes ten
  // `C`, then `l` for `ptr` and `C` for `)`.
  for (const Token& t : ts.tokens()) {
    const Span sp = t.span;
    // The letters mean something only if literal and call site differ, which the caller asserts
    // first. A span that is none of the four becomes `?`, which no expected string contains, so
    // the failure shows which token is off.
    s += sp == literal                     ? 'L'
         : sp == call                      ? 'C'
         : sp == literal.resolved_at(call) ? 'l'
         : sp == call.resolved_at(literal) ? 'c'
                                           : '?';
  }
  return s;
}

// A row must lead to exactly one binding, since the letters describe the first one.
struct SpanCase {
  const char* literal;
  const char* args = "";
  Vec<const char*> fields;
  // `L` when the local comes from an index; `c` when it comes from a field name or was lengthened
  // after a clash.
  char local;         // L or c
  const char* value;  // letters of the value's tokens
};

// The spans decide which variable a name finds. The local and the place in the format string that
// reads it must resolve alike, while the value has to find the field's own local at the call site.
TEST(ExpandShorthand, Spans) {
  const SpanCase cases[] = {
      // `_0 . as_display ( )`
      {.literal = R"~("{0}")~", .fields = {"0"}, .local = 'L', .value = "lLLLL"},
      {.literal = R"~("{0:?}")~", .fields = {"0"}, .local = 'L', .value = "l"},
      {.literal = R"~("{msg}")~", .fields = {"msg"}, .local = 'c', .value = "lLLLL"},
      {.literal = R"~("{msg:x}")~", .fields = {"msg"}, .local = 'c', .value = "l"},
      // `r#type` is made anew at the call site.
      {.literal = R"~("{type:?}")~", .fields = {"r#type"}, .local = 'c', .value = "C"},
      // `:: vexor :: __private :: Var ( ptr )`
      {.literal = R"~("{ptr:p}")~", .fields = {"ptr"}, .local = 'c', .value = "CCCCCCCCCClC"},
      {.literal = R"~("{0:p}")~", .fields = {"0"}, .local = 'L', .value = "CCCCCCCCCClC"},
      // A lengthened local is at the call site.
      {.literal = R"~("{0:?}")~",
       .args = ", __field0 = 1",
       .fields = {"0"},
       .local = 'c',
       .value = "l"},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.literal);
    const std::string src = attr_text(c.literal, c.args);
    const Lexed lexed = lex_ok(src);
    Display d = make_display(lexed);
    const Span literal = d.format_literal.span;
    // If both spans were equal, every token would print as `L` and the letters would prove
    // nothing.
    ASSERT_NE(literal, Span::call_site());
    // TupleStruct is passed for named fields as well, because the kind is used only in the wording
    // of an error.
    ASSERT_TRUE(
        d.expand_shorthand(make_members(c.fields), ast::to_string(ContainerKind::TupleStruct))
            .ok());
    ASSERT_EQ(d.local_bindings.size(), 1u);
    // span_letters works on streams, so the single token is wrapped in one.
    TokenStream local;
    local.push(d.local_bindings[0].local);
    EXPECT_EQ(span_letters(local, literal), std::string(1, c.local));
    EXPECT_EQ(span_letters(d.local_bindings[0].value, literal), c.value);
  }
}

// Both functions cut a leading run off the text they are given and return it. From `12ab}`
// take_int returns `12` and leaves `ab}`, while take_ident returns `12ab` and leaves `}`, as it
// accepts digits in front. Neither fails: with nothing to take, as at `:?`, the result is empty.
// Leading zeros are kept at this stage.
TEST(ExpandShorthand, TakeIntAndIdent) {
  const struct {
    const char* read;
    const char* ints;
    const char* idents;
  } cases[] = {
      {"", "", ""},
      {"12ab}", "12", "12ab"},
      {"ab_1:x}", "", "ab_1"},
      {"café}", "", "café"},
      {"größe_2:p}", "", "größe_2"},
      {"_}", "", "_"},
      {"007", "007", "007"},
      {":?}", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    // Each function advances the text it is given, so each gets a fresh copy.
    Str a = c.read;
    const Str ints = take_int(a);
    EXPECT_EQ(ints, c.ints);
    // What was taken plus what remains must be the input again, so no byte is lost or read twice,
    // not even within a multi-byte letter such as `é`.
    EXPECT_EQ(std::string(ints) + std::string(a), c.read);
    Str b = c.read;
    const Str idents = take_ident(b);
    EXPECT_EQ(idents, c.idents);
    EXPECT_EQ(std::string(idents) + std::string(b), c.read);
  }
}

// ---- Explicit named arguments ----

Vec<std::string> name_texts(const FmtArguments& args) {
  // to_string leaves out the raw prefix, so `r#type` is listed as `type`. The order is that of
  // explicit_names, which the tables expect to be sorted and free of repeats.
  Vec<std::string> out;
  for (const IdentUnraw& n : args.explicit_names) out.push_back(n.to_string());
  return out;
}

// Makes real strings of the table entries, because comparing `const char*` values would compare
// addresses.
Vec<std::string> strings(const Vec<const char*>& v) { return Vec<std::string>(v.begin(), v.end()); }

// One argument list with the names and the first positional argument to be found in it. The text
// starts at the comma after the literal, except where its absence is the point of the row.
struct ArgsCase {
  const char* args;
  Vec<const char*> names = {};       // sorted
  // Null means that no positional argument is reported, either because there is none or because
  // the fallback read the list.
  const char* positional = nullptr;  // the source text of first_positional
  // If false, try_explicit_named_args has to refuse the text, and explicit_named_args gives what
  // the fallback finds.
  bool precise = true;               // whether the precise reading succeeds
};

// A named argument is a name before a single `=`, so in `, a = 1, b == 2` the second is a
// positional comparison. A semicolon between arguments or a missing leading comma makes the
// precise reading fail, after which the fallback still finds names such as `c` in `, a; b, c = 1`.
TEST(ExplicitNamedArgs, Reads) {
  const ArgsCase cases[] = {
      {.args = ""},
      {.args = ","},
      {.args = ", a = 1, b == 2", .names = {"a"}, .positional = "b == 2"},
      {.args = ", x, y", .positional = "x"},
      {.args = ", x,", .positional = "x"},
      {.args = ", n = 1, x", .names = {"n"}, .positional = "x"},
      {.args = ", name = 1, name = 2", .names = {"name"}},
      {.args = ", r#type = 1", .names = {"type"}},
      {.args = ", c = 1, a = 2, b = 3", .names = {"a", "b", "c"}},
      {.args = ", |a, b| a + b, n = 1", .names = {"n"}, .positional = "|a, b| a + b"},
      {.args = ", f(x, y = 2)", .positional = "f(x, y = 2)"},
      {.args = ", Vec::<A, B>::new(), k = 1", .names = {"k"}, .positional = "Vec::<A, B>::new()"},
      {.args = ", if a { 1 } else { 2 }, k = 1",
       .names = {"k"},
       .positional = "if a { 1 } else { 2 }"},
      {.args = ", a; b, c = 1", .names = {"c"}, .precise = false},
      {.args = "x, n = 1", .names = {"n"}, .precise = false},
      // The fallback finds a name between angle brackets but not inside a group.
      {.args = ", a; Map<K, Item = V>, (b, c = 1)", .names = {"Item"}, .precise = false},
  };
  for (const ArgsCase& c : cases) {
    SCOPED_TRACE(c.args);
    const Lexed lexed = lex_ok(c.args);
    ParseStream input(lexed.tokens);
    const FmtArguments args = explicit_named_args(input);
    // The arguments are consumed to the end whichever reading was used, and explicit_named_args
    // has no failure to return.
    EXPECT_TRUE(input.is_empty());
    EXPECT_EQ(name_texts(args), strings(c.names));
    if (c.positional) {
      ASSERT_TRUE(args.first_positional.has_value());
      const TokenStream& fp = *args.first_positional;
      EXPECT_EQ(fp.to_string(), canon(c.positional));
      // The first and last tokens are read below, which needs at least one token.
      ASSERT_FALSE(fp.empty());
      // Cuts the source from the first to the last token of the argument, which shows that the
      // tokens kept the spans they were lexed with.
      EXPECT_EQ(lexed.map.text(c.args, fp[0].span, fp[fp.size() - 1].span), c.positional);
    } else {
      EXPECT_FALSE(args.first_positional.has_value());
    }

    // Reading moves a stream forward, so each reader starts on a new one over the same tokens.
    ParseStream precise_input(lexed.tokens);
    EXPECT_EQ(try_explicit_named_args(precise_input).ok(), c.precise);
    ParseStream coarse_input(lexed.tokens);
    Result<FmtArguments> coarse = fallback_explicit_named_args(coarse_input);
    ASSERT_TRUE(coarse.ok());
    // The fallback reports names alone. An argument list that only it can read thus cannot raise
    // the ambiguity error, even with `{0}` on a tuple.
    EXPECT_FALSE(coarse->first_positional.has_value());
    // The table's names are the fallback's only where the precise reading fails. For other rows
    // the table says nothing about what the fallback finds.
    if (!c.precise) {
      EXPECT_EQ(name_texts(*coarse), strings(c.names));
    }
  }
}

// An argument written `r#type = 1` must answer to both `type` and `r#type`, and a plain `b = 2` to
// both `b` and `r#b`.
TEST(ExplicitNamedArgs, HasNameIgnoresTheRawPrefix) {
  const Lexed lexed = lex_ok(", r#type = 1, b = 2");
  ParseStream input(lexed.tokens);
  const FmtArguments args = explicit_named_args(input);
  const Lexed probe = lex_ok("type r#type b r#b c match");
  // One entry for each token of the probe text, in the same order; the loop runs over the tokens
  // and indexes this array with them.
  const bool expected[] = {true, true, true, true, false, false};
  for (size_t i = 0; i < probe.tokens.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(args.has_name(IdentUnraw(probe.tokens[i])), expected[i]);
  }
  // The name keeps its token as written.
  ASSERT_EQ(args.explicit_names.size(), 2u);
  // Names are sorted, so `b` is at 0 and `type` at 1 although it was written first. The prefix is
  // ignored in comparisons but still known from the token.
  EXPECT_TRUE(args.explicit_names[1].token().raw);
}

TEST(ExplicitNamedArgs, ParserHasNoFullSyntax) {
  // The parser finds where an expression ends and keeps its tokens.
  const Lexed lexed = lex_ok("{ trait Trait {} }");
  ParseStream input(lexed.tokens);
  Result<ParsedExpr> e = parse_expr(input);
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->kind, ExprKind::Verbatim);
  // The range counts tokens, delimiters included, so the whole block is taken as one expression
  // without a look at what it contains.
  EXPECT_EQ(e->range.size(), lexed.tokens.size());
  EXPECT_FALSE(parser_has_full_syntax());

  // The comma between `A` and `B` belongs to the generic arguments and must not end the
  // expression; the one after `f::<A, B>(c)` does.
  const Lexed two = lex_ok("a + f::<A, B>(c), d");
  ParseStream in2(two.tokens);
  Result<ParsedExpr> first = parse_expr(in2);
  ASSERT_TRUE(first.ok());
  // The range holds indexes into the token list, not pointers, so it is added to the start of that
  // list.
  EXPECT_EQ(to_string(two.tokens.tokens().data() + first->range.begin,
                      two.tokens.tokens().data() + first->range.end),
            canon("a + f::<A, B>(c)"));
  // The separator is left in the stream for the caller to consume.
  EXPECT_TRUE(in2.peek(Peek::punct(",")));

  const Lexed none = lex_ok(", d");
  ParseStream in3(none.tokens);
  // With nothing before the comma the parser fails, rather than giving an empty expression.
  EXPECT_FALSE(parse_expr(in3).ok());
}

// `x ⟦a + ⟦b⟧⟧ (c d) y`, where ⟦⟧ is a group without delimiters.
TokenStream invisible_sample() {
  // All tokens share one span, as between is tested on structure alone.
  const Span s = Span::input(1);
  TokenStream ts;
  ts.push_ident("x", s);
  // open_group returns the index that close_group needs to pair the two ends. Groups have to be
  // closed from the inside out, here inner before outer.
  const size_t outer = ts.open_group(Delimiter::None, s);
  ts.push_ident("a", s);
  ts.push_punct('+', Spacing::Alone, s);
  const size_t inner = ts.open_group(Delimiter::None, s);
  ts.push_ident("b", s);
  ts.close_group(inner);
  ts.close_group(outer);
  const size_t paren = ts.open_group(Delimiter::Parenthesis, s);
  ts.push_ident("c", s);
  ts.push_ident("d", s);
  ts.close_group(paren);
  ts.push_ident("y", s);
  return ts;
}

// between copies the tokens from one position to another, where the end may lie inside a group
// that began earlier. A group that fits before the end is copied whole; what happens to one that
// reaches past it depends on whether it is visible and whether it comes first.
TEST(Between, WalksTokenTrees) {
  const TokenStream ts = invisible_sample();
  // Indexes: 0 x, 1 ⟦, 2 a, 3 +, 4 ⟦, 5 b, 6 ⟧, 7 ⟧, 8 (, 9 c, 10 d, 11 ), 12 y.
  const Token* base = ts.tokens().data();
  const Token* end = base + ts.size();
  // Makes a stream that stands at token i. level_end is where the surrounding group stops: the end
  // of the list at top level, or token 11, the `)`, for a position between the parentheses.
  const auto at = [&](uint32_t i, const Token* level_end) {
    return ParseStream(base, Cursor(base + i, level_end), Span::call_site());
  };
  // From 0 to 4 the invisible group at 1 closes past the end, so the walk enters it and copies
  // `x`, `a` and `+` without its delimiter: three tokens. From 8 to 10 the parenthesis reaches
  // past the end too, but as the first thing met it is copied whole: four tokens. From 0 to 10 it
  // is not first, so the walk stops before it with `x` and the seven tokens of the invisible
  // group.
  const struct {
    const char* name;
    uint32_t begin;
    uint32_t end;
    const Token* end_level;
    const char* expected;  // canonical text; invisible groups print their contents
    size_t tokens;
  } cases[] = {
      {"everything", 0, 13, end, "x a + b (c d) y", 13},
      {"nothing", 3, 3, end, "", 0},
      {"a whole invisible group", 1, 8, end, "a + b", 7},
      {"into an invisible group that straddles the end", 0, 4, end, "x a +", 3},
      {"into nested invisible groups", 1, 5, end, "a +", 2},
      {"a straddling group is added only first", 8, 10, base + 11, "(c d)", 4},
      {"and stops the walk otherwise", 0, 10, base + 11, "x a + b", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TokenStream out = between(at(c.begin, end), at(c.end, c.end_level));
    EXPECT_EQ(out.to_string(), c.expected);
    // Invisible delimiters do not print, so text alone would not show whether they were copied. `a
    // + b` is seven tokens with both groups and would be three without.
    EXPECT_EQ(out.size(), c.tokens);
    // The copy has to be well formed on its own. An opening delimiter whose partner lies beyond
    // the end must be left out.
    EXPECT_TRUE(TokenStream::validate(out.tokens()));
  }
}

// Input that is huge or deep is read in bounded stack and ends; only the
// results are checked, not the time.
TEST(ExplicitNamedArgs, HugeAndDeepInputEnd) {
  const Span s = Span::input(1);
  // Large enough that one stack frame for each argument or each nesting level would overflow an
  // ordinary stack.
  constexpr size_t kCount = 100000;
  {
    // Many named arguments, then a positional one, read precisely.
    std::string text;
    // The names `a0`, `a1` and so on are all different, so none is merged and the count below is
    // exact.
    for (size_t i = 0; i < kCount; ++i) text += ", a" + std::to_string(i) + " = " + "1";
    // Put last, so the precise reader has to get through every named argument before it finds the
    // positional one.
    text += ", last";
    const Lexed lexed = lex_ok(text);
    ParseStream input(lexed.tokens);
    const FmtArguments args = explicit_named_args(input);
    EXPECT_EQ(args.explicit_names.size(), kCount);
    ASSERT_TRUE(args.first_positional.has_value());
    EXPECT_EQ(args.first_positional->to_string(), "last");

    // The same as the arguments of a format string with many placeholders.
    std::string fmt = "\"";
    // The placeholders run `{a0}{f}{a1}{f}` up to `{a6}{f}` and start over, so each name is looked
    // up many times among the 100000 explicit ones.
    for (size_t i = 0; i < kCount; ++i) fmt += "{a" + std::to_string(i % 7) + "}{f}";
    fmt += "\" " + text;
    const Lexed attr = lex_ok(fmt);
    Display d = make_display(attr);
    // `a3` is both a field and an explicit argument, and the argument wins. That leaves `f` as the
    // one field to bind, with a single binding for its 100000 uses. The positional `last` causes
    // no ambiguity, since no placeholder starts with a digit.
    ASSERT_TRUE(
        d.expand_shorthand(make_members({"f", "a3"}), ast::to_string(ContainerKind::Struct)).ok());
    ASSERT_EQ(d.local_bindings.size(), 1u);
    EXPECT_EQ(d.local_bindings[0].local.text(), "__display_f");
  }
  {
    // Without the leading comma, so that the fallback reads them.
    std::string text = "x";
    // The same name each time, so the repeats must collapse into a single entry.
    for (size_t i = 0; i < kCount; ++i) text += ", n = 1";
    const Lexed lexed = lex_ok(text);
    ParseStream input(lexed.tokens);
    const FmtArguments args = explicit_named_args(input);
    EXPECT_EQ(name_texts(args), strings({"n"}));
  }
  {
    // Deep groups, with and without delimiters, around one argument.
    for (const Delimiter delim : {Delimiter::Parenthesis, Delimiter::None}) {
      SCOPED_TRACE(static_cast<int>(delim));
      TokenStream ts;
      ts.push_punct(',', Spacing::Alone, s);
      // Serves as the stack of open groups, so that building the nesting needs no recursion
      // either.
      Vec<size_t> open;
      for (size_t i = 0; i < kCount; ++i) open.push_back(ts.open_group(delim, s));
      ts.push_ident("x", s);
      // Takes the most recently opened group first, which closes them from the inside out.
      while (!open.empty()) {
        ts.close_group(open.back());
        open.pop_back();
      }
      // A named argument after the nest shows that the reader came out of it again at the right
      // level.
      ts.push_punct(',', Spacing::Alone, s);
      ts.push_ident("n", s);
      ts.push_punct('=', Spacing::Alone, s);
      ts.push_int_literal(1, s);
      ParseStream input(ts);
      const FmtArguments args = explicit_named_args(input);
      EXPECT_TRUE(input.is_empty());
      EXPECT_EQ(name_texts(args), strings({"n"}));
      if (delim == Delimiter::Parenthesis) {
        ASSERT_TRUE(args.first_positional.has_value());
        // One opening and one closing token for each level plus the `x` in the middle, 200001
        // tokens, so the argument is kept with all its parentheses.
        EXPECT_EQ(args.first_positional->size(), 2 * kCount + 1);
      }
    }
  }
}

}  // namespace
}  // namespace vexor
