/*
 * Reads the helper attributes of an item, variant or field into one Attrs record, and rewrites
 * format arguments so that `.field` or `.0` at the start of an expression names a local. `get`
 * walks the attribute list and dispatches on the name; `parse_error_attribute` opens the
 * parentheses and picks one of three forms, of which the string form passes what follows the
 * literal to `parse_token_expr`. The Attrs being filled is the shared state: an entry already set
 * is how a duplicate is noticed. The first fault ends the reading. Entries keep pointers to the
 * Attribute nodes, so the list must outlive them.
 */
#include "derive/attr.h"

#include "common/check.h"
#include "common/decimal.h"
#include "common/optional.h"
#include "common/str.h"
#include "common/vec.h"
#include "derive/idents.h"
#include "derive/unraw.h"
#include "syntax/literal.h"
#include "syntax/parse.h"
#include "syntax/parse_stream.h"

namespace vexor {

// ---- Reading ----

namespace {

constexpr Keyword kTransparent = custom_keyword("transparent");
constexpr Keyword kFmt = custom_keyword("fmt");

// The `=` of a `#[name = value]` attribute: the first one after the path.
Span eq_span(const ParsedItem& item, const Attribute& attribute) {
  for (uint32_t i = attribute.path.end; i < attribute.args.begin; ++i) {
    if (item.tok(i).is_punct('=')) return item.tok(i).span;
  }
  // With no `=` in that gap the name's first token serves, so there is a location either way.
  return item.tok(attribute.path.begin).span;
}

// `#[source]`, `#[backtrace]` and `#[location]` take nothing after their name.
Status require_path_only(const ParsedItem& item, const Attribute& attribute) {
  switch (attribute.meta) {
    case MetaKind::Path:
      return ok_status();
    case MetaKind::List:
      return Diagnostic(item.tok(attribute.args_group).span, "unexpected token in attribute");
    case MetaKind::NameValue:
      break;
  }
  return Diagnostic(eq_span(item, attribute), "unexpected token in attribute");
}

// Code generated for `#[source]` or `#[from]` points at the attribute. Input
// spans cannot be joined, so `#` through `]` is not available as one span:
// the name stands for the whole attribute.
SpannedAttr attribute_span(const ParsedItem& item, const Attribute& attribute) {
  return SpannedAttr{&attribute, item.tok(attribute.path.begin).span};
}

}  // namespace

// Attributes with other names are passed over without error. Arguments are checked before
// duplicates, so a second `#[source(x)]` is reported for its argument. Duplicates among the
// `error` forms are found by the functions that parse them.
Result<Attrs> get(const ParsedItem& item, const Vec<Attribute>& attrs) {
  Attrs out;
  for (const Attribute& attribute : attrs) {
    if (path_is_ident(item, attribute.path, "error")) {
      VX_TRY(parse_error_attribute(item, out, attribute));
    } else if (path_is_ident(item, attribute.path, "source")) {
      VX_TRY(require_path_only(item, attribute));
      if (out.source) return spanning_attr(item, attribute, "duplicate #[source] attribute");
      out.source = attribute_span(item, attribute);
    } else if (path_is_ident(item, attribute.path, "backtrace")) {
      VX_TRY(require_path_only(item, attribute));
      if (out.backtrace) return spanning_attr(item, attribute, "duplicate #[backtrace] attribute");
      out.backtrace = &attribute;
    } else if (path_is_ident(item, attribute.path, "from")) {
      // `#[from(...)]` and `#[from = ...]` belong to other derives.
      if (attribute.meta != MetaKind::Path) continue;
      if (out.from) return spanning_attr(item, attribute, "duplicate #[from] attribute");
      out.from = attribute_span(item, attribute);
    } else if (path_is_ident(item, attribute.path, "location")) {
      VX_TRY(require_path_only(item, attribute));
      if (out.location) return spanning_attr(item, attribute, "duplicate #[location] attribute");
      out.location = attribute_span(item, attribute);
    }
  }
  return out;
}

namespace {

Status parse_display(const ParsedItem& item, Attrs& attrs, const Attribute& attribute,
                     ParseStream& input) {
  VX_ASSIGN_OR_RETURN(const uint32_t lit, input.parse_str_literal());
  if (!literal_suffix(item.tok(lit)).empty()) {
    return Diagnostic(item.tok(lit).span, "suffixes on string literals are invalid");
  }
  TokenStream arguments;
  // The fork looks past an optional comma without moving `input`. If more follows, `input` still
  // stands before the comma, so the comma becomes the first token of `arguments`. That is why the
  // call below passes false: in `"{}", .0` the copied comma is what lets `.0` begin an expression.
  ParseStream rest = input.fork();
  rest.eat(Peek::punct(","));
  if (rest.is_empty()) {
    // Nothing, or one trailing comma: no arguments at all.
    input.advance_to(rest);
  } else {
    VX_ASSIGN_OR_RETURN(arguments, parse_token_expr(input, false));
  }
  // Tested only after the whole attribute has been read, so a malformed second attribute is
  // reported for its own fault and not as a duplicate.
  if (attrs.display) {
    return spanning_attr(item, attribute, "only one #[error(...)] attribute is allowed");
  }
  Display& display = attrs.display.emplace();
  display.attribute = &attribute;
  display.format_literal = item.tok(lit);
  display.uses_write_macro = !arguments.empty();
  display.arguments = std::move(arguments);
  return ok_status();
}

Status parse_fmt(const ParsedItem& item, Attrs& attrs, const Attribute& attribute,
                 ParseStream& input) {
  VX_TRY(input.parse_keyword("fmt"));
  VX_TRY(input.parse_punct("="));
  // Receives the types met inside the path. Only the path's token range is used afterwards, so
  // they can go when this function returns.
  Vec<Type> scratch;
  VX_ASSIGN_OR_RETURN(const QualifiedPath path,
                      parse_qualified_path(input, scratch, PathStyle::Expr));
  if (attrs.fmt) return spanning_attr(item, attribute, "duplicate #[error(fmt = ...)] attribute");
  attrs.fmt = Fmt{&attribute, item.slice(path.range)};
  return ok_status();
}

}  // namespace

Status parse_error_attribute(const ParsedItem& item, Attrs& attrs, const Attribute& attribute) {
  switch (attribute.meta) {
    case MetaKind::Path:
      return Diagnostic::spanning(item.begin(attribute.path), item.end(attribute.path),
                                  "expected attribute arguments in parentheses: #[error(...)]");
    case MetaKind::NameValue:
      return Diagnostic(eq_span(item, attribute), "expected parentheses: #[error(...)]");
    case MetaKind::List:
      break;
  }
  ParseStream input = ParseStream::group_contents(item.tokens, attribute.args_group);
  // The peeks' order is the order the "expected one of" message lists them.
  Lookahead lookahead = input.lookahead();
  // Returns without `expect_empty`: on success the string form has consumed everything up to the
  // closing parenthesis. The other two forms stop after their own tokens and reach the check at
  // the end, which refuses `transparent, x`.
  if (lookahead.peek(Peek::str_lit())) return parse_display(item, attrs, attribute, input);
  if (lookahead.peek(kTransparent)) {
    VX_ASSIGN_OR_RETURN(const uint32_t kw, input.parse_keyword("transparent"));
    if (attrs.transparent) {
      return spanning_attr(item, attribute, "duplicate #[error(transparent)] attribute");
    }
    attrs.transparent = SpannedAttr{&attribute, item.tok(kw).span};
  } else if (lookahead.peek(kFmt)) {
    VX_TRY(parse_fmt(item, attrs, attribute, input));
  } else {
    return lookahead.error();
  }
  return input.expect_empty();
}

namespace {

// A field index written as a literal: unsuffixed and within 32 bits.
Result<uint32_t> parse_index(const Token& lit) {
  if (!literal_suffix(lit).empty()) return Diagnostic(lit.span, "expected unsuffixed integer");
  const Optional<IntValue> v = int_value(lit);
  // The range is tested before the narrowing cast: 4294967295 passes and 4294967296 is refused
  // instead of wrapping to 0.
  if (!v || v->value > UINT32_MAX) {
    return Diagnostic(lit.span, "field index too large to fit in 32 bits");
  }
  return static_cast<uint32_t>(v->value);
}

// `0.1` as the two indexes of `.0.1`: each piece decimal digits (`_`
// between them allowed, as in the literal) that fit in 32 bits.
bool split_float(Str text, uint32_t& first, uint32_t& second) {
  // `0.1` has its dot at 1 and gives 0 and 1; `1e3` has none and is refused. The outputs count
  // only when the result is true, as `first` may be written before the second piece fails.
  const size_t dot = text.find('.');
  if (dot == Str::npos) return false;
  return parse_decimal32(text.substr(0, dot), first, true) &&
         parse_decimal32(text.substr(dot + 1), second, true);
}

// Whether an expression may begin right after `t`.
bool begins_expr_after(const Token& t) {
  if (t.kind == TokenKind::Ident) {
    static constexpr Str kWords[] = {"break", "continue", "if",     "in",
                                     "match", "mut",      "return", "while"};
    // `r#match` is an ordinary name, so a `.` after it is a field access.
    if (t.raw) return false;
    for (const Str w : kWords) {
      if (t.text() == w) return true;
    }
    return false;
  }
  if (t.kind != TokenKind::Punct) return false;
  // `.` is not in the set, and neither a literal nor a group gets this far, so what follows them
  // continues the same expression.
  return Str("+&!^,/=><|%;*-").find(t.ch) != Str::npos;
}

// One group being rewritten: where its contents are read from, and the
// index of its rebuilt Open token in the output.
struct Level {
  Cursor cursor;
  bool begin_expr;
  // Not used for the bottom level, which has no Open token and is never closed.
  size_t open;
};

}  // namespace

// Copies the tokens to a new stream, replacing a `.` and its field only where an expression may
// begin. In `, .0.1 + x.0` the comma sets the flag, so `.0.1` becomes the local for 0, then `.1`;
// `+` sets it again, but `x` clears it and `x.0` is copied as it stands. `input` moves only on
// success, to its end.
Result<TokenStream> parse_token_expr(ParseStream& input, bool begin_expr) {
  TokenStream out;
  // Nested groups are walked with an explicit stack so that no input depth
  // can exhaust the native one.
  Vec<Level> stack;
  stack.push_back(Level{input.cursor(), begin_expr, 0});
  for (;;) {
    Level& level = stack.back();
    Cursor& c = level.cursor;
    if (c.eof()) {
      if (stack.size() == 1) break;
      // The parent's cursor was set past this group before the push, so popping resumes right
      // after it.
      out.close_group(level.open);
      stack.pop_back();
      continue;
    }
    const Token* t = c.ptr();
    if (t->is_open(Delimiter::None)) {
      // An invisible group is copied whole, up to and including its Close, and nothing inside it
      // is rewritten.
      out.append(t, t + t->group_len + 1);
      c = c.skip();
      level.begin_expr = false;
      continue;
    }
    if (level.begin_expr && t->is_punct('.')) {
      const Cursor after_dot = c.next_leaf();
      if (const Token* field = after_dot.ident()) {
        // `.field` reads the local that the pattern binds.
        if (field == after_dot.ptr()) {
          out.push(call_site_ident(*field));
          c = after_dot.next_leaf();
        } else {
          // The name lies inside an invisible group: only the dot is dropped here, and the next
          // pass copies that group unchanged.
          c = after_dot;
        }
        level.begin_expr = false;
        continue;
      }
      const Token* lit = after_dot.leaf();
      if (lit && lit->kind == TokenKind::Literal) {
        const LitKind kind = literal_kind(*lit);
        if (kind == LitKind::Int) {
          // A bad index fails the whole parse, whereas a float that does not split falls through
          // and is copied with its dot.
          VX_ASSIGN_OR_RETURN(const uint32_t index, parse_index(*lit));
          out.push(local_ident(positional_local(index), lit->span));
          c = after_dot.ignore_none().next_leaf();
          level.begin_expr = false;
          continue;
        }
        uint32_t first = 0, second = 0;
        // The digits of `.0.1` arrive as one float literal, `0.1`, so it is taken apart to name
        // local 0 and then access member 1.
        if (kind == LitKind::Float && literal_suffix(*lit).empty() &&
            split_float(lit->text(), first, second)) {
          out.push(local_ident(positional_local(first), lit->span));
          out.push_punct('.', Spacing::Alone, lit->span);
          out.push_int_literal(second, lit->span);
          c = after_dot.ignore_none().next_leaf();
          level.begin_expr = false;
          continue;
        }
      }
    }
    // An Open token gives false here, so after the group closes, the `.0` of `(a).0` stays a field
    // access. Inside, the new level starts with true, so `f(.0)` is rewritten.
    level.begin_expr = begins_expr_after(*t);
    if (t->kind == TokenKind::Open) {
      Cursor inside, after;
      const bool entered = c.group(t->delim, inside, after);
      VX_CHECK(entered, "a delimited group at the cursor");
      const size_t open = out.open_group(t->delim, t->group().whole);
      c = after;
      stack.push_back(Level{inside, true, open});  // `level` and `c` dangle from here
      continue;
    }
    out.push(*t);
    c = c.next_leaf();
  }
  // Only the bottom level is left when the loop ends, with its cursor at the end of the contents.
  input.set_cursor(stack.front().cursor);
  return out;
}

// A diagnostic takes both ends of a range, so it can cover the whole attribute, where generated
// code has to make do with the span of the name.
Diagnostic spanning_attr(const ParsedItem& item, const Attribute& attribute, String message) {
  return Diagnostic::spanning(item.begin(attribute.range), item.end(attribute.range),
                              std::move(message));
}

}  // namespace vexor
