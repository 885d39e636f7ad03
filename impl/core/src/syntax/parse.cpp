// The grammar of derive inputs, types, paths, generics and attributes.
//
// Every recursive production passes through `type` or `bound`, which count
// the nesting depth and stop at kMaxNesting. The recursive functions keep
// their frames small so that the deepest accepted input fits a thread's
// stack: they return bool (or kNoType) and leave the Diagnostic in the
// grammar instead of passing Results up, build types in place in the arena,
// and keep lookaheads and message building in out-of-line helpers.
#include "syntax/parse.h"

#include <utility>

#include "common/limits.h"
#include "common/optional.h"
#include "common/vec.h"

namespace vexor {

namespace {

constexpr Peek kComma = Peek::punct(",");
constexpr Peek kColon = Peek::punct(":");
constexpr Peek kColon2 = Peek::punct("::");
constexpr Peek kLt = Peek::punct("<");
// Used to rule out a match of `<`: `T<=` must not open generic arguments.
constexpr Peek kLe = Peek::punct("<=");
constexpr Peek kGt = Peek::punct(">");
constexpr Peek kEq = Peek::punct("=");
constexpr Peek kPlus = Peek::punct("+");
constexpr Peek kSemi = Peek::punct(";");
constexpr Peek kPound = Peek::punct("#");
constexpr Peek kBang = Peek::punct("!");
// Used to rule out a match of `!`, so that `!=` is read neither as a negative bound nor as a macro
// call.
constexpr Peek kNe = Peek::punct("!=");
constexpr Peek kArrow = Peek::punct("->");
constexpr Peek kQuestion = Peek::punct("?");
constexpr Peek kTilde = Peek::punct("~");
constexpr Peek kParen = Peek::group(Delimiter::Parenthesis);
constexpr Peek kBracket = Peek::group(Delimiter::Bracket);
constexpr Peek kBrace = Peek::group(Delimiter::Brace);
constexpr Peek kLifetime = Peek::lifetime();
constexpr Peek kIdent = Peek::ident();
constexpr Peek kLiteral = Peek::literal();

constexpr Peek kw(Str word) { return Peek::keyword(word); }

// A `:` that is not the start of `::`.
[[gnu::noinline]] bool peek_colon(const ParseStream& in) {
  return in.peek(kColon) && !in.peek(kColon2);
}

// `::` followed by an identifier: the path goes on.
[[gnu::noinline]] bool peek_path_sep(const ParseStream& in) {
  // Looks through a copy of the cursor and leaves the stream where it is, so a `::` followed by
  // something else, such as `*`, stays unread for the caller.
  Cursor after;
  return in.cursor().punct("::", after) && after.any_ident() != nullptr;
}

// `::` followed by `<`: a turbofish.
[[gnu::noinline]] bool peek_turbofish(const ParseStream& in) {
  Cursor after, lt;
  return in.cursor().punct("::", after) && after.punct("<", lt);
}

// An identifier that may be a path segment.
bool segment_ident(const Token* t) {
  // Accepts a null token and answers false, so callers can pass the result of a peek directly. A
  // raw identifier qualifies even when its text is a keyword.
  return t && (t->raw || !is_keyword(t->text()) || is_path_keyword(t->text()));
}

// What may begin a bound in a `+` list.
[[gnu::noinline]] bool starts_bound(const ParseStream& in) {
  // `bounds` and `more_bounds` stop without an error when this is false, which is what makes empty
  // lists and a trailing `+` legal. Anything accepted here must therefore be something
  // `trait_bound` can start on, or at least report.
  if (const Token* t = in.peek_any_ident()) {
    if (segment_ident(t)) return true;
    return t->text() == "for" || t->text() == "const" || t->text() == "async" || t->text() == "use";
  }
  return in.peek(kLifetime) || in.peek(kColon2) || in.peek(kQuestion) || in.peek(kTilde) ||
         in.peek(kParen) || (in.peek(kBang) && !in.peek(kNe));
}

// Consumes the next token without checking it; callers have already peeked at what it is.
void take_leaf(ParseStream& in) { in.bump(); }

// Appends a default element; out of line to keep vector code (and its
// iterator temporaries) out of the recursive frames.
template <typename T>
[[gnu::noinline]] T& add(Vec<T>& v) {
  // The returned reference lasts until the same vector grows again. Callers may parse nested input
  // while holding it, because nested parses append to other vectors.
  return v.emplace_back();
}

// Steps over empty groups without delimiters (fragments that expanded to
// nothing); true when a non-empty one is next.
[[gnu::noinline]] bool at_invisible_group(ParseStream& in) {
  // A group length of 1 is what marks the group as empty here. The cursor is stored even when the
  // answer is false, so the empty groups stay skipped for whatever is parsed next.
  Cursor c = in.cursor();
  while (!c.eof() && c.token().is_open(Delimiter::None) && c.token().group_len == 1) c = c.skip();
  in.set_cursor(c);
  return !c.eof() && c.token().is_open(Delimiter::None);
}

// Recursive descent over a ParseStream. Parsed types go into the caller's arena and refer to each
// other by TypeId; everything else is filled into the caller's output objects. After a failure,
// the stream, the outputs and the arena may be left partly advanced or filled, so the caller
// should use nothing but the error.
class Grammar {
 public:
  explicit Grammar(Vec<Type>& arena) : arena_(arena) {}

  // May be called only after a method has failed, since it dereferences `error_` without a test,
  // and once per failure, since it moves the Diagnostic out.
  Diagnostic take_error() { return std::move(*error_); }

  bool derive_input(ParseStream& in, DeriveInput& out);
  bool attrs(ParseStream& in, Vec<Attribute>& out);
  bool visibility(ParseStream& in, Visibility& out);
  bool generics(ParseStream& in, Generics& out);
  bool where_clause(ParseStream& in, WhereClause& out);
  bool predicate(ParseStream& in, WherePredicate& out);
  bool bounds(ParseStream& in, Vec<TypeParamBound>& out);
  TypeId type(ParseStream& in, bool allow_plus);
  bool path(ParseStream& in, PathStyle style, Path& out);
  bool qpath(ParseStream& in, PathStyle style, Optional<QSelf>& qself, Path& out);
  bool angle_args(ParseStream& in, PathSegment& seg);
  // Public name for the skipping parser; the result is a token range, not an expression tree.
  bool expr(ParseStream& in, TokenRange& out) { return skip_expr(in, out); }

 private:
  // Failing: each stores the Diagnostic and returns false.
  [[gnu::noinline]] bool fail(Diagnostic d) {
    error_.emplace(std::move(d));
    return false;
  }
  [[gnu::noinline]] bool fail_at(const ParseStream& in, Str message) {
    return fail(in.error(message));
  }
  [[gnu::noinline]] bool fail_look(const Lookahead& look) { return fail(look.error()); }
  [[gnu::noinline]] bool fail_too_deep(const ParseStream& in) {
    return fail(Diagnostic(in.span(), kTooDeepMessage));
  }
  // Runs the leaf parser just for its error, so it may be called only where `parse_ident` is bound
  // to fail, as after `segment_ident` has said no.
  [[gnu::noinline]] bool fail_ident(ParseStream& in) { return fail(in.parse_ident().error()); }
  [[gnu::noinline]] TypeId fail_type(const ParseStream& in);

  // Leaf parsers that store their failure.
  [[gnu::noinline]] bool punct(ParseStream& in, Str op) {
    Result<TokenRange> r = in.parse_punct(op);
    return r.ok() || fail(std::move(r).error());
  }
  [[gnu::noinline]] bool keyword(ParseStream& in, Str word) {
    Result<uint32_t> r = in.parse_keyword(word);
    return r.ok() || fail(std::move(r).error());
  }
  [[gnu::noinline]] bool ident(ParseStream& in, uint32_t& out) {
    Result<uint32_t> r = in.parse_ident();
    if (!r.ok()) return fail(std::move(r).error());
    out = *r;
    return true;
  }
  [[gnu::noinline]] bool any_ident(ParseStream& in, uint32_t& out) {
    Result<uint32_t> r = in.parse_any_ident();
    if (!r.ok()) return fail(std::move(r).error());
    out = *r;
    return true;
  }
  [[gnu::noinline]] bool lifetime(ParseStream& in, TokenRange& out) {
    Result<TokenRange> r = in.parse_lifetime();
    if (!r.ok()) return fail(std::move(r).error());
    out = *r;
    return true;
  }
  // Moves `in` past the whole group and points `body` at its contents. Callers seed `body` with a
  // copy of `in`, which is overwritten here.
  [[gnu::noinline]] bool group(ParseStream& in, Delimiter delim, ParseStream& body,
                               uint32_t* open = nullptr) {
    Result<ParseStream> r = in.parse_group(delim, open);
    if (!r.ok()) return fail(std::move(r).error());
    body = *r;
    return true;
  }
  [[gnu::noinline]] bool empty(const ParseStream& in) {
    Status s = in.expect_empty();
    return s.ok() || fail(std::move(s).error());
  }

  bool data_struct(ParseStream& in, DeriveInput& out);
  bool fields_named(ParseStream& in, Fields& out);
  bool fields_unnamed(ParseStream& in, Fields& out);
  bool variant(ParseStream& in, Variant& out);
  bool skip_expr(ParseStream& in, TokenRange& out);
  bool attribute(ParseStream& in, Attribute& out);
  bool generic_param(ParseStream& in, GenericParam& out);
  bool lifetime_bounds(ParseStream& in, Vec<TokenRange>& out);
  bool bound_lifetimes(ParseStream& in, TokenRange& out);
  bool const_arg(ParseStream& in, TokenRange& out);
  bool bound(ParseStream& in, TypeParamBound& out);
  bool trait_bound(ParseStream& in, TypeParamBound& out);
  bool more_bounds(ParseStream& in, bool allow_plus, TypeId object);
  bool segments(ParseStream& in, PathStyle style, Path& out);
  [[gnu::noinline]] bool paren_args(ParseStream& in, PathSegment& seg);
  [[gnu::noinline]] bool assoc_arg(ParseStream& in, GenericArgument& arg);
  TypeId type_at(ParseStream& in, bool allow_plus);
  [[gnu::noinline]] TypeId group_type(ParseStream& in);
  [[gnu::noinline]] TypeId keyword_type(ParseStream& in, const Token& t, bool allow_plus);
  TypeId path_type(ParseStream& in, bool allow_plus);
  [[gnu::noinline]] bool macro_type(ParseStream& in);
  [[gnu::noinline]] bool bare_object(ParseStream& in, TypeId id, Path& p);
  [[gnu::noinline]] TypeId paren_type(ParseStream& in);
  [[gnu::noinline]] TypeId bracket_type(ParseStream& in);
  [[gnu::noinline]] TypeId pointer_type(ParseStream& in, bool reference);
  [[gnu::noinline]] bool pointer_mutability(ParseStream& in, TypeId id);
  [[gnu::noinline]] TypeId bare_fn(ParseStream& in, uint32_t begin, TokenRange lifetimes);
  [[gnu::noinline]] TypeId for_type(ParseStream& in, bool allow_plus);
  [[gnu::noinline]] TypeId object_type(ParseStream& in, bool allow_plus, TypeKind kind, bool dyn);
  [[gnu::noinline]] TypeId leaf_type(ParseStream& in, TypeKind kind);

  // A new type of `kind` at the end of the arena. Nested parses push more
  // types, so it is reached again by index, never held by reference.
  [[gnu::noinline]] TypeId new_type(TypeKind kind) {
    arena_.emplace_back().kind = kind;
    return static_cast<TypeId>(arena_.size() - 1);
  }
  // Takes the path out of `p`, which the caller must not read afterwards.
  [[gnu::noinline]] void set_path(TypeId id, Optional<QSelf>& qself, Path& p) {
    arena_[id].qself = qself;
    arena_[id].path = std::move(p);
  }

  Vec<Type>& arena_;
  Optional<Diagnostic> error_;
  // Shared by `type` and `bound`, so a type nested in a bound nested in a type counts as three
  // levels. It is back at its old value on every return from those two, failures included.
  uint32_t depth_ = 0;
};

// Leaves the enclosing function when a step fails. The failing step has already stored the
// Diagnostic, so nothing is added here; `VX_GT` does the same in functions that return a TypeId.
#define VX_G(expr)             \
  do {                         \
    if (!(expr)) return false; \
  } while (0)
#define VX_GT(expr)              \
  do {                           \
    if (!(expr)) return kNoType; \
  } while (0)

// ---- Items ----

bool Grammar::derive_input(ParseStream& in, DeriveInput& d) {
  // Taken before the attributes, so `d.range` covers them as well as the item itself.
  const uint32_t begin = in.pos();
  VX_G(attrs(in, d.attrs));
  VX_G(visibility(in, d.vis));
  // The Lookahead records each alternative it is asked about, so when none matches, `fail_look`
  // can name all three keywords.
  Lookahead look = in.lookahead();
  if (look.peek(kw("struct"))) {
    d.kind = DataKind::Struct;
  } else if (look.peek(kw("enum"))) {
    d.kind = DataKind::Enum;
  } else if (look.peek(kw("union"))) {
    d.kind = DataKind::Union;
  } else {
    return fail_look(look);
  }
  d.keyword = in.pos();
  take_leaf(in);
  VX_G(ident(in, d.ident));
  VX_G(generics(in, d.generics));
  // The place of the where clause depends on the kind. For enums and unions it comes before the
  // braces and is read here; for a struct it may also follow the fields, so `data_struct` reads
  // it.
  switch (d.kind) {
    case DataKind::Struct:
      VX_G(data_struct(in, d));
      break;
    case DataKind::Enum: {
      VX_G(where_clause(in, d.generics.where_clause));
      ParseStream body = in;
      VX_G(group(in, Delimiter::Brace, body));
      while (!body.is_empty()) {
        Variant v;
        VX_G(variant(body, v));
        d.variants.push_back(std::move(v));
        // Checked before the comma is demanded, so the last variant may go with or without one,
        // while two variants must be separated.
        if (body.is_empty()) break;
        VX_G(punct(body, ","));
      }
      break;
    }
    case DataKind::Union:
      VX_G(where_clause(in, d.generics.where_clause));
      VX_G(fields_named(in, d.fields));
      break;
  }
  d.range = in.range_from(begin);
  return true;
}

bool Grammar::data_struct(ParseStream& in, DeriveInput& d) {
  WhereClause& where = d.generics.where_clause;
  Lookahead look = in.lookahead();
  if (look.peek(kw("where"))) {
    VX_G(where_clause(in, where));
    // The next token has changed, so the alternatives are collected afresh; an old Lookahead would
    // report on the position of `where`.
    look = in.lookahead();
  }
  // Tuple fields come before the where clause: `struct S<T>(T) where T: Tr;`. Once a clause has
  // been read, parentheses are no longer an option, and they are left out of the error message
  // too.
  if (!where.present && look.peek(kParen)) {
    VX_G(fields_unnamed(in, d.fields));
    Lookahead after = in.lookahead();
    if (after.peek(kw("where"))) {
      VX_G(where_clause(in, where));
      after = in.lookahead();
    }
    // A tuple struct needs its semicolon; `after` also lists `where` as expected when no clause
    // was found.
    if (!after.peek(kSemi)) return fail_look(after);
    take_leaf(in);
  } else if (look.peek(kBrace)) {
    VX_G(fields_named(in, d.fields));
  } else if (look.peek(kSemi)) {
    take_leaf(in);
    d.fields.kind = FieldsKind::Unit;
  } else {
    return fail_look(look);
  }
  return true;
}

bool Grammar::fields_named(ParseStream& in, Fields& out) {
  uint32_t open = 0;
  ParseStream body = in;
  VX_G(group(in, Delimiter::Brace, body, &open));
  out.kind = FieldsKind::Named;
  // Measured on the outer stream, which already stands after the group, so the range includes both
  // braces.
  out.range = in.range_from(open);
  while (!body.is_empty()) {
    Field f;
    const uint32_t begin = body.pos();
    VX_G(attrs(body, f.attrs));
    VX_G(visibility(body, f.vis));
    VX_G(ident(body, f.ident));
    VX_G(punct(body, ":"));
    f.ty = type(body, true);
    VX_G(f.ty != kNoType);
    // Set before a default value is read, so the field's range ends with its type and leaves out
    // `= value`.
    f.range = body.range_from(begin);
    if (body.eat(kEq)) {  // a default value, skipped like a discriminant
      TokenRange value;
      VX_G(skip_expr(body, value));
    }
    out.fields.push_back(std::move(f));
    if (body.is_empty()) break;
    VX_G(punct(body, ","));
  }
  return true;
}

bool Grammar::fields_unnamed(ParseStream& in, Fields& out) {
  uint32_t open = 0;
  ParseStream body = in;
  VX_G(group(in, Delimiter::Parenthesis, body, &open));
  out.kind = FieldsKind::Unnamed;
  out.range = in.range_from(open);
  while (!body.is_empty()) {
    Field f;
    const uint32_t begin = body.pos();
    VX_G(attrs(body, f.attrs));
    VX_G(visibility(body, f.vis));
    // There is no name to look for: in `(pub A, B)` each entry is attributes, visibility and type.
    // `visibility` leaves a parenthesis that is not a restriction unread, so `pub (A, B)` still
    // reaches this call as a tuple type.
    f.ty = type(body, true);
    VX_G(f.ty != kNoType);
    f.range = body.range_from(begin);
    out.fields.push_back(std::move(f));
    if (body.is_empty()) break;
    VX_G(punct(body, ","));
  }
  return true;
}

bool Grammar::variant(ParseStream& in, Variant& v) {
  const uint32_t begin = in.pos();
  VX_G(attrs(in, v.attrs));
  Visibility ignored;  // accepted here, rejected later by the compiler
  VX_G(visibility(in, ignored));
  VX_G(ident(in, v.ident));
  if (in.peek(kBrace)) {
    VX_G(fields_named(in, v.fields));
  } else if (in.peek(kParen)) {
    VX_G(fields_unnamed(in, v.fields));
  }
  // Read after the fields, so a variant with fields may have a discriminant too. `skip_expr` stops
  // at the comma that ends the variant.
  if (in.eat(kEq)) VX_G(skip_expr(in, v.discriminant));
  v.range = in.range_from(begin);
  return true;
}

// Skips an expression up to the next `,` outside groups. Commas can appear
// outside groups only inside generic arguments: a turbofish `::<A, B>`, a
// qualified path `<T as Tr<A, B>>::C`, or a type after `as`; those are
// parsed with the type grammar so that their commas stay inside them.
bool Grammar::skip_expr(ParseStream& in, TokenRange& out) {
  const uint32_t begin = in.pos();
  bool operand_next = true;  // the next token starts an operand
  while (!in.is_empty() && !in.peek(kComma)) {
    // Must come before the general token step, which would walk through `::<A, B>` token by token
    // and stop at its comma. The segment is scratch; any types parsed for it stay in the arena
    // with nothing pointing at them.
    if (peek_turbofish(in)) {
      PathSegment seg;
      VX_G(angle_args(in, seg));
      operand_next = false;
      continue;
    }
    // In `a < b` the `<` follows an operand and is skipped as an operator. At the start of an
    // operand, as in `1 + <T as Tr<A, B>>::C`, it opens a qualified path.
    if (operand_next && in.peek(kLt)) {
      // Parsed on a fork, so `in` moves only when the path is complete. On failure the Diagnostic
      // from `qpath` is already stored.
      ParseStream ahead = in.fork();
      Optional<QSelf> qself;
      Path p;
      if (qpath(ahead, PathStyle::Expr, qself, p)) {
        in.advance_to(ahead);
        operand_next = false;
        continue;
      }
      // Where an operand starts, `<` can only open a qualified path: trying
      // again from the next `<` would make a run of them quadratic.
      return false;
    }
    if (in.eat(kw("as"))) {
      // `+` is not allowed in the type, so in `x as u8 + 1` the type ends at `u8` and the sum goes
      // on as expression.
      VX_G(type(in, false) != kNoType);
      operand_next = false;
      continue;
    }
    const Token& t = in.cursor().ignore_none().token();
    if (t.kind == TokenKind::Punct) {
      // Only the last character of an operator decides: the second `<` of
      // `1 << 2` does not start an operand.
      if (t.spacing == Spacing::Alone) operand_next = !t.is_punct('?');
    } else if (t.kind == TokenKind::Ident) {
      // After a keyword such as `return` an operand may start. Names, path keywords such as
      // `self`, and the two boolean words are operands themselves.
      operand_next = !t.raw && is_keyword(t.text()) && !is_path_keyword(t.text()) &&
                     t.text() != "true" && t.text() != "false";
    } else {
      operand_next = false;
    }
    // Steps over a whole group at once, so commas inside parentheses, brackets or braces never
    // reach the loop condition.
    in.skip_token_tree();
  }
  out = in.range_from(begin);
  // Nothing was consumed: the expression was missing, as in `A = ,`.
  if (out.empty()) return fail_at(in, "expected an expression");
  return true;
}

// ---- Attributes and visibility ----

bool Grammar::attrs(ParseStream& in, Vec<Attribute>& out) {
  while (in.peek(kPound)) {
    Attribute a;
    VX_G(attribute(in, a));
    out.push_back(std::move(a));
  }
  return true;
}

bool Grammar::attribute(ParseStream& in, Attribute& a) {
  const uint32_t begin = in.pos();
  take_leaf(in);  // `#`
  // Inner attributes `#![...]` are accepted wherever outer ones are, and are told apart by the
  // style alone.
  if (in.eat(kBang)) a.style = AttrStyle::Inner;
  ParseStream body = in;
  VX_G(group(in, Delimiter::Bracket, body, &a.bracket));
  a.range = in.range_from(begin);
  const uint32_t path_begin = body.pos();
  body.eat(kColon2);
  uint32_t name = 0;
  // Any identifier is taken, keywords included, so a name such as `type` can be an attribute path.
  VX_G(any_ident(body, name));
  while (peek_path_sep(body)) {
    body.eat(kColon2);
    VX_G(any_ident(body, name));
  }
  a.path = body.range_from(path_begin);
  Cursor inside, after;
  const Cursor c = body.cursor();
  if (c.group(Delimiter::Parenthesis, inside, after) ||
      c.group(Delimiter::Bracket, inside, after) || c.group(Delimiter::Brace, inside, after)) {
    a.meta = MetaKind::List;
    // `inside` starts just after the opening delimiter, so one less is the index of that
    // delimiter. `args` then covers the contents without either delimiter, and is empty for
    // `#[a()]`.
    a.args_group = body.index(inside.raw()) - 1;
    a.args = TokenRange{a.args_group + 1, body.index(inside.end())};
    body.set_cursor(after);
    // Nothing may follow the argument group: `#[a(b) c]` fails here.
    return empty(body);
  }
  if (body.eat(kEq)) {
    a.meta = MetaKind::NameValue;
    const uint32_t value = body.pos();
    while (!body.is_empty()) body.skip_token_tree();
    a.args = body.range_from(value);
    if (a.args.empty()) return fail_at(body, "expected an expression");
    return true;
  }
  a.meta = MetaKind::Path;
  return empty(body);
}

bool Grammar::visibility(ParseStream& in, Visibility& v) {
  const uint32_t begin = in.pos();
  if (in.peek(kw("pub"))) {
    take_leaf(in);
    v.kind = VisibilityKind::Public;
    Cursor inside, after;
    if (in.cursor().group(Delimiter::Parenthesis, inside, after)) {
      // A separate stream over the parentheses, so trying out a restriction does not move `in`.
      ParseStream body(in.base(), inside, inside.end()->span);
      bool restricted = false;
      if (body.peek(kw("crate")) || body.peek(kw("self")) || body.peek(kw("super"))) {
        take_leaf(body);
        // The keyword must stand alone. In a tuple field `pub (crate::A)` more tokens follow, so
        // the parentheses are left for the type parser and the visibility is plain `pub`.
        restricted = body.is_empty();
      } else if (body.eat(kw("in"))) {
        Path p;
        VX_G(path(body, PathStyle::Mod, p));
        VX_G(empty(body));
        restricted = true;
      }
      if (restricted) {
        in.set_cursor(after);
        v.kind = VisibilityKind::Restricted;
      }
    }
  } else if (in.peek(kw("crate")) && !in.peek2(kColon2)) {
    take_leaf(in);
    v.kind = VisibilityKind::Crate;
  }
  v.range = in.range_from(begin);
  return true;
}

// ---- Generics ----

bool Grammar::generics(ParseStream& in, Generics& g) {
  // No `<` means no parameters, which is a success that leaves `g` as it was.
  if (!in.peek(kLt)) return true;
  const uint32_t begin = in.pos();
  take_leaf(in);
  for (;;) {
    // Tested at the top of each round, so both `<>` and a trailing comma are accepted.
    if (in.peek(kGt)) break;
    GenericParam p;
    VX_G(generic_param(in, p));
    g.params.push_back(std::move(p));
    if (!in.eat(kComma)) break;
  }
  VX_G(punct(in, ">"));
  g.params_range = in.range_from(begin);
  return true;
}

bool Grammar::generic_param(ParseStream& in, GenericParam& p) {
  const uint32_t begin = in.pos();
  VX_G(attrs(in, p.attrs));
  Lookahead look = in.lookahead();
  if (look.peek(kLifetime)) {
    p.kind = GenericParamKind::Lifetime;
    VX_G(lifetime(in, p.name));
    if (in.eat(kColon)) VX_G(lifetime_bounds(in, p.lifetime_bounds));
    // Without bounds the range stops at the name, so that the colon of `'a:` is dropped; with
    // bounds it runs to the last token read. It starts before the parameter's attributes.
    p.without_default =
        p.lifetime_bounds.empty() ? TokenRange{begin, p.name.end} : in.range_from(begin);
  } else if (look.peek(kIdent)) {
    p.kind = GenericParamKind::Type;
    uint32_t name = 0;
    VX_G(ident(in, name));
    p.name = TokenRange{name, name + 1};
    if (peek_colon(in)) {
      take_leaf(in);
      VX_G(bounds(in, p.bounds));
    }
    // Same rule as for lifetimes, and taken before the `=`: `T: Tr = u8` gives `T: Tr`, while `T:
    // = u8` gives just `T`.
    p.without_default = p.bounds.empty() ? TokenRange{begin, name + 1} : in.range_from(begin);
    if (in.eat(kEq)) {
      const uint32_t value = in.pos();
      VX_G(type(in, true) != kNoType);
      p.default_value = in.range_from(value);
    }
  } else if (look.peek(kw("const"))) {
    p.kind = GenericParamKind::Const;
    take_leaf(in);
    uint32_t name = 0;
    VX_G(ident(in, name));
    p.name = TokenRange{name, name + 1};
    VX_G(punct(in, ":"));
    p.const_ty = type(in, true);
    VX_G(p.const_ty != kNoType);
    // The type of a const parameter is mandatory, so the range always includes it: `const N: usize
    // = 3` gives `const N: usize`.
    p.without_default = in.range_from(begin);
    if (in.eat(kEq)) VX_G(const_arg(in, p.default_value));
  } else {
    return fail_look(look);
  }
  p.range = in.range_from(begin);
  return true;
}

bool Grammar::lifetime_bounds(ParseStream& in, Vec<TokenRange>& out) {
  while (in.peek(kLifetime)) {
    // The slot is added first and filled in place. The loop runs only while a lifetime is next, so
    // `'a: 'b +` with nothing after the plus is accepted.
    out.emplace_back();
    VX_G(lifetime(in, out.back()));
    if (!in.eat(kPlus)) break;
  }
  return true;
}

// `for<'a, 'b>`; the range covers it all.
bool Grammar::bound_lifetimes(ParseStream& in, TokenRange& out) {
  const uint32_t begin = in.pos();
  VX_G(keyword(in, "for"));
  VX_G(punct(in, "<"));
  for (;;) {
    if (in.peek(kGt)) break;
    // The binder is checked against the grammar, but its parts are dropped; callers get one token
    // range that covers them.
    Vec<Attribute> ignored;
    VX_G(attrs(in, ignored));
    if (in.peek(kLifetime)) {
      TokenRange lt;
      VX_G(lifetime(in, lt));
      if (in.eat(kColon)) {
        Vec<TokenRange> bounds;
        VX_G(lifetime_bounds(in, bounds));
      }
    } else {
      // Binders of types and consts.
      in.eat(kw("const"));
      uint32_t name = 0;
      VX_G(ident(in, name));
      if (peek_colon(in)) {
        take_leaf(in);
        Vec<TypeParamBound> ignored_bounds;
        VX_G(bounds(in, ignored_bounds));
      }
    }
    if (!in.eat(kComma)) break;
  }
  VX_G(punct(in, ">"));
  out = in.range_from(begin);
  return true;
}

// A const generic argument or default: a literal (`-1` included), a block,
// or a path.
bool Grammar::const_arg(ParseStream& in, TokenRange& out) {
  const uint32_t begin = in.pos();
  Lookahead look = in.lookahead();
  if (look.peek(kLiteral)) {
    Cursor after;
    // Lets the cursor find the end of the literal instead of taking one token, since a negative
    // number has its sign as a token of its own.
    in.cursor().literal(after);
    in.set_cursor(after);
  } else if (look.peek(kIdent) || in.peek(kColon2) || segment_ident(in.peek_any_ident())) {
    Path p;
    // Expression style, so a plain `<` after the path is not read as generic arguments; these need
    // `::<`.
    VX_G(path(in, PathStyle::Expr, p));
  } else if (look.peek(kBrace)) {
    in.skip_token_tree();
  } else {
    return fail_look(look);
  }
  out = in.range_from(begin);
  return true;
}

bool Grammar::where_clause(ParseStream& in, WhereClause& w) {
  if (!in.peek(kw("where"))) return true;
  const uint32_t begin = in.pos();
  take_leaf(in);
  w.present = true;
  for (;;) {
    // What may follow a clause also ends it, so `where` with no predicates is accepted, as is a
    // comma before the body.
    if (in.is_empty() || in.peek(kBrace) || in.peek(kComma) || in.peek(kSemi) || peek_colon(in) ||
        in.peek(kEq)) {
      break;
    }
    WherePredicate p;
    VX_G(predicate(in, p));
    w.predicates.push_back(std::move(p));
    // Reset for each predicate and set again once its comma is eaten, so at the end it tells
    // whether the last predicate had one.
    w.trailing_comma = false;
    if (!in.eat(kComma)) break;
    w.trailing_comma = true;
  }
  w.range = in.range_from(begin);
  return true;
}

bool Grammar::predicate(ParseStream& in, WherePredicate& p) {
  const uint32_t begin = in.pos();
  // The colon is required as well: a lifetime without it, as in `'a + Tr: B`, begins a bare trait
  // object and goes to the type branch.
  if (in.peek(kLifetime) && in.peek2(kColon)) {
    p.kind = WherePredicateKind::Lifetime;
    VX_G(lifetime(in, p.lifetime));
    take_leaf(in);
    VX_G(lifetime_bounds(in, p.lifetime_bounds));
  } else {
    p.kind = WherePredicateKind::Type;
    // The binder is taken here, before the type parser sees it. Otherwise `type` would read
    // `for<'a> F` as a trait object, and the predicate would lose its lifetimes.
    if (in.peek(kw("for"))) VX_G(bound_lifetimes(in, p.lifetimes));
    p.bounded_ty = type(in, true);
    VX_G(p.bounded_ty != kNoType);
    VX_G(punct(in, ":"));
    VX_G(bounds(in, p.bounds));
  }
  p.range = in.range_from(begin);
  return true;
}

// ---- Bounds ----

bool Grammar::bounds(ParseStream& in, Vec<TypeParamBound>& out) {
  while (starts_bound(in)) {
    out.emplace_back();
    // Filling the slot in place is sound because `bound` never gets hold of `out`; nested bounds
    // go to vectors of their own.
    VX_G(bound(in, out.back()));
    if (!in.eat(kPlus)) break;
  }
  return true;
}

// After the first bound of the trait object `object`: `+ Bound` repeated,
// when `+` is allowed here; a trailing `+` is consumed.
bool Grammar::more_bounds(ParseStream& in, bool allow_plus, TypeId object) {
  while (allow_plus && in.eat(kPlus)) {
    if (!starts_bound(in)) break;
    TypeParamBound b;
    // Parsed into a local first and moved into the arena afterwards: `bound` may parse types,
    // which grows the arena and would invalidate a reference to the object's bounds.
    VX_G(bound(in, b));
    arena_[object].bounds.push_back(std::move(b));
  }
  return true;
}

bool Grammar::bound(ParseStream& in, TypeParamBound& b) {
  // Exactly kMaxNesting levels are accepted. The count is undone before failing, so the depth
  // stays balanced on this path too.
  if (++depth_ > kMaxNesting) {
    --depth_;
    return fail_too_deep(in);
  }
  const bool ok = trait_bound(in, b);
  --depth_;
  return ok;
}

bool Grammar::trait_bound(ParseStream& in, TypeParamBound& b) {
  const uint32_t begin = in.pos();
  if (in.peek(kLifetime)) {
    b.kind = BoundKind::Lifetime;
    TokenRange lt;
    VX_G(lifetime(in, lt));
    b.range = in.range_from(begin);
    return true;
  }
  // The `<` is part of the test. The captured names are checked but not stored; what remains of
  // `use<'a, T>` is its kind and range.
  if (in.peek(kw("use")) && in.peek2(kLt)) {
    b.kind = BoundKind::Use;
    take_leaf(in);
    take_leaf(in);
    for (;;) {
      if (in.peek(kGt)) break;
      if (in.peek(kLifetime)) {
        TokenRange lt;
        VX_G(lifetime(in, lt));
      } else {
        uint32_t name = 0;
        VX_G(any_ident(in, name));
      }
      if (!in.eat(kComma)) break;
    }
    VX_G(punct(in, ">"));
    b.range = in.range_from(begin);
    return true;
  }
  if (in.peek(kParen)) {
    ParseStream body = in;
    VX_G(group(in, Delimiter::Parenthesis, body));
    // Goes through `bound` rather than calling itself, so that each pair of parentheses counts
    // towards the nesting limit.
    VX_G(bound(body, b));
    VX_G(empty(body));
    b.parenthesized = true;
    // Replaces the range set by the inner call, so that it includes the parentheses.
    b.range = in.range_from(begin);
    return true;
  }
  b.kind = BoundKind::Trait;
  uint32_t mods_begin = kNoToken;
  for (;;) {
    // Only one binder is taken. A second `for` falls through to the path parser, which refuses it
    // because it cannot be a path segment.
    if (in.peek(kw("for")) && b.lifetimes.empty()) {
      VX_G(bound_lifetimes(in, b.lifetimes));
      continue;
    }
    const uint32_t at = in.pos();
    if (in.eat(kQuestion)) {
      b.maybe = true;
    } else if (in.peek(kTilde) && in.peek2(kw("const"))) {
      take_leaf(in);
      take_leaf(in);
    } else if (in.peek(kw("const")) || in.peek(kw("async")) || (in.peek(kBang) && !in.peek(kNe))) {
      take_leaf(in);
    } else {
      break;
    }
    // The first modifier fixes the start and each later one extends the end, so `~const` and
    // `async` together make a single range.
    if (mods_begin == kNoToken) mods_begin = at;
    b.modifiers = in.range_from(mods_begin);
  }
  VX_G(path(in, PathStyle::Type, b.path));
  b.range = in.range_from(begin);
  return true;
}

// ---- Paths ----

bool Grammar::path(ParseStream& in, PathStyle style, Path& out) {
  const uint32_t begin = in.pos();
  out.leading_colon = in.eat(kColon2);
  VX_G(segments(in, style, out));
  out.range = in.range_from(begin);
  return true;
}

bool Grammar::segments(ParseStream& in, PathStyle style, Path& out) {
  for (;;) {
    // Reached for the first segment or after a `::`. In the second case `peek_path_sep` promised
    // an identifier, but it may still be a keyword that cannot stand in a path.
    if (!segment_ident(in.peek_any_ident())) return fail_ident(in);
    PathSegment& seg = add(out.segments);
    seg.ident = in.pos();
    take_leaf(in);
    if (style != PathStyle::Mod) {
      // In type style both `Vec<u8>` and `Vec::<u8>` are taken; in expression style only the
      // second, since a plain `<` there is a comparison. Module style takes no arguments at all.
      if (peek_turbofish(in) || (style == PathStyle::Type && in.peek(kLt) && !in.peek(kLe))) {
        VX_G(angle_args(in, seg));
      } else if (style == PathStyle::Type && in.peek(kParen)) {
        VX_G(paren_args(in, seg));
      }
    }
    // Stops before a `::` that no identifier follows and leaves it to the caller.
    if (!peek_path_sep(in)) break;
    in.eat(kColon2);
  }
  return true;
}

bool Grammar::paren_args(ParseStream& in, PathSegment& seg) {
  const uint32_t begin = in.pos();
  ParseStream body = in;
  VX_G(group(in, Delimiter::Parenthesis, body));
  seg.args_kind = PathArgsKind::Parenthesized;
  while (!body.is_empty()) {
    const TypeId ty = type(body, true);
    VX_G(ty != kNoType);
    seg.inputs.push_back(ty);
    if (body.is_empty()) break;
    VX_G(punct(body, ","));
  }
  if (in.eat(kArrow)) {
    // No `+` in the return type: in `Fn(A) -> B + Send` the `Send` is a further bound beside `Fn`,
    // not part of the output.
    seg.output = type(in, false);
    VX_G(seg.output != kNoType);
  }
  seg.args_range = in.range_from(begin);
  return true;
}

bool Grammar::angle_args(ParseStream& in, PathSegment& seg) {
  const uint32_t begin = in.pos();
  seg.turbofish = in.eat(kColon2);
  VX_G(punct(in, "<"));
  seg.args_kind = PathArgsKind::AngleBracketed;
  for (;;) {
    if (in.peek(kGt)) break;
    // The argument lives in the segment, not in the type arena, so this reference survives the
    // nested parses below.
    GenericArgument& arg = add(seg.args);
    const uint32_t arg_begin = in.pos();
    // `'a + Tr` starts with a lifetime but is a bare trait object, so a following `+` sends it to
    // the type branch.
    if (in.peek(kLifetime) && !in.peek2(kPlus)) {
      arg.kind = GenericArgKind::Lifetime;
      VX_G(lifetime(in, arg.range));
    } else if (in.peek(kLiteral) || in.peek(kBrace)) {
      arg.kind = GenericArgKind::Const;
      VX_G(const_arg(in, arg.expr));
    } else {
      // A lone name is recorded as a type even when it stands for a const parameter, as `N` in
      // `Foo<N>`: the tokens do not tell the two apart.
      arg.kind = GenericArgKind::Type;
      arg.ty = type(in, true);
      VX_G(arg.ty != kNoType);
      // The name in `Item = u8` or `Item: Tr` looks like a type until the next token is seen, so
      // it is parsed as one and converted afterwards.
      if (in.peek(kEq) || peek_colon(in)) VX_G(assoc_arg(in, arg));
    }
    arg.range = in.range_from(arg_begin);
    if (!in.eat(kComma)) break;
  }
  VX_G(punct(in, ">"));
  seg.args_range = in.range_from(begin);
  return true;
}

// After a type argument, at `=` or `:`: when the type was a bare name (with
// generic arguments or none), the argument binds or constrains that
// associated item.
bool Grammar::assoc_arg(ParseStream& in, GenericArgument& a) {
  const Type& t = arena_[a.ty];
  if (t.kind != TypeKind::Path || t.qself || t.path.leading_colon || t.path.segments.size() != 1 ||
      t.path.segments[0].args_kind == PathArgsKind::Parenthesized) {
    // Success without consuming anything: the argument stays a type, and `angle_args` then fails
    // at the `=` or `:` when it asks for `>`.
    return true;
  }
  // Everything needed is copied out of `t` before any further parsing, which may grow the arena
  // and invalidate the reference. The type entry itself stays behind unused.
  a.ident = t.path.segments[0].ident;
  a.assoc_generics = t.path.segments[0].args_range;
  a.ty = kNoType;
  if (in.eat(kEq)) {
    if (in.peek(kLiteral) || in.peek(kBrace)) {
      a.kind = GenericArgKind::AssocConst;
      return const_arg(in, a.expr);
    }
    a.kind = GenericArgKind::AssocType;
    a.ty = type(in, true);
    return a.ty != kNoType;
  }
  take_leaf(in);
  a.kind = GenericArgKind::Constraint;
  // The list may be empty, so `Item:` with nothing after it is a constraint without bounds.
  return bounds(in, a.bounds);
}

bool Grammar::qpath(ParseStream& in, PathStyle style, Optional<QSelf>& qself, Path& out) {
  // Without a leading `<` this is an ordinary path and `qself` stays unset.
  if (!in.peek(kLt)) return path(in, style, out);
  const uint32_t begin = in.pos();
  take_leaf(in);
  QSelf& q = qself.emplace();
  q.ty = type(in, true);
  VX_G(q.ty != kNoType);
  if (in.eat(kw("as"))) {
    VX_G(path(in, PathStyle::Type, out));
    // Counts the segments that belong to the trait. For `<T as a::Tr>::C` the path holds `a`, `Tr`
    // and `C`, and the position is 2.
    q.position = static_cast<uint32_t>(out.segments.size());
  }
  VX_G(punct(in, ">"));
  q.range = in.range_from(begin);
  VX_G(punct(in, "::"));
  // Appends to the trait's segments already in `out`; the range that `path` stored for them is
  // then replaced by one that starts at the `<`.
  VX_G(segments(in, style, out));
  out.range = in.range_from(begin);
  return true;
}

// ---- Types ----

TypeId Grammar::type(ParseStream& in, bool allow_plus) {
  if (++depth_ > kMaxNesting) {
    --depth_;
    fail_too_deep(in);
    return kNoType;
  }
  const TypeId id = type_at(in, allow_plus);
  --depth_;
  return id;
}

TypeId Grammar::type_at(ParseStream& in, bool allow_plus) {
  // Must come first: it also moves the stream past empty invisible groups, so the token read below
  // is a real one.
  if (at_invisible_group(in)) return group_type(in);
  if (in.is_empty()) return fail_type(in);
  const Token& t = in.at(in.pos());
  switch (t.kind) {
    case TokenKind::Open:
      if (t.delim == Delimiter::Parenthesis) return paren_type(in);
      if (t.delim == Delimiter::Bracket) return bracket_type(in);
      break;
    case TokenKind::Ident:
      // Path keywords such as `Self` count as segments, so what is left for `keyword_type` are
      // words that cannot start a path.
      if (segment_ident(&t)) return path_type(in, allow_plus);
      return keyword_type(in, t, allow_plus);
    case TokenKind::Punct:
      if (t.ch == '<' || in.peek(kColon2)) return path_type(in, allow_plus);
      // Punctuation comes one character at a time, so `&&T` takes one `&` here and the other in
      // the nested call, giving a reference to a reference.
      if (t.ch == '&') return pointer_type(in, true);
      if (t.ch == '*') return pointer_type(in, false);
      if (t.ch == '!') return leaf_type(in, TypeKind::Never);
      // A lifetime, `?` or `~` can start a bound but no other type, so this is a trait object
      // written without `dyn`.
      if (t.ch == '\'' || t.ch == '?' || t.ch == '~') {
        return object_type(in, allow_plus, TypeKind::TraitObject, false);
      }
      break;
    default:
      break;
  }
  return fail_type(in);
}

// A type that starts with a keyword.
TypeId Grammar::keyword_type(ParseStream& in, const Token& t, bool allow_plus) {
  if (t.text() == "for") return for_type(in, allow_plus);
  if (t.text() == "fn" || t.text() == "unsafe" || t.text() == "extern") {
    // `begin` is passed in because a function pointer may start earlier, at a `for<...>` that
    // `for_type` has already read.
    return bare_fn(in, in.pos(), TokenRange{});
  }
  if (t.text() == "dyn") return object_type(in, allow_plus, TypeKind::TraitObject, true);
  if (t.text() == "impl") return object_type(in, allow_plus, TypeKind::ImplTrait, false);
  if (t.text() == "_") return leaf_type(in, TypeKind::Infer);
  return fail_type(in);
}

TypeId Grammar::fail_type(const ParseStream& in) {
  Lookahead look = in.lookahead();
  for (const Peek& p :
       {kw("for"), kParen, kw("fn"), kw("unsafe"), kw("extern"), kIdent, kColon2, kLt, kw("dyn"),
        kBracket, Peek::punct("*"), Peek::punct("&"), kBang, kw("impl"), kw("_"), kLifetime}) {
    // The answers are ignored; asking is what adds each alternative to the error message.
    look.peek(p);
  }
  fail_look(look);
  return kNoType;
}

TypeId Grammar::group_type(ParseStream& in) {
  // The position of the group itself is needed here, so that the range starts at its invisible
  // opening.
  const uint32_t begin = in.tree_pos();
  ParseStream body = in;
  VX_GT(group(in, Delimiter::None, body));
  const TypeId id = new_type(TypeKind::Group);
  // `+` is allowed whatever the caller said: the group's borders keep the bounds together, just as
  // parentheses would.
  const TypeId elem = type(body, true);
  VX_GT(elem != kNoType);
  VX_GT(empty(body));
  arena_[id].elem = elem;
  arena_[id].range = in.range_from(begin);
  return id;
}

TypeId Grammar::leaf_type(ParseStream& in, TypeKind kind) {
  const uint32_t begin = in.pos();
  take_leaf(in);
  const TypeId id = new_type(kind);
  arena_[id].range = in.range_from(begin);
  return id;
}

TypeId Grammar::path_type(ParseStream& in, bool allow_plus) {
  const uint32_t begin = in.pos();
  // Created first but filled last. The path is built in a local because its generic arguments add
  // types to the arena and may move the entry.
  const TypeId id = new_type(TypeKind::Path);
  Optional<QSelf> qself;
  Path p;
  if (in.peek(kLt)) {
    VX_GT(qpath(in, PathStyle::Type, qself, p));
  } else {
    VX_GT(path(in, PathStyle::Type, p));
  }
  // A path with a qualified self can be neither a macro name nor a bare trait, so for it `!` and
  // `+` are left unread.
  if (!qself && in.peek(kBang) && !in.peek(kNe)) {
    VX_GT(macro_type(in));
    arena_[id].kind = TypeKind::Macro;
  } else if (!qself && allow_plus && in.peek(kPlus)) {
    VX_GT(bare_object(in, id, p));
  }
  // For a trait object the path has already been moved into the first bound; storing `p` here
  // would store what is left of it. A macro keeps its path like a plain path type.
  if (arena_[id].kind != TypeKind::TraitObject) set_path(id, qself, p);
  arena_[id].range = in.range_from(begin);
  return id;
}

// After the path `p` of type `id`, at `+`: the old bare trait object
// `Trait + Send`.
bool Grammar::bare_object(ParseStream& in, TypeId id, Path& p) {
  // The reference is last used before `more_bounds`, which may grow the arena and takes the index
  // instead.
  Type& t = arena_[id];
  t.kind = TypeKind::TraitObject;
  t.bounds.emplace_back().range = p.range;
  t.bounds.back().path = std::move(p);
  return more_bounds(in, true, id);
}

// At the `!` of a macro invocation in type position: `!` and the group.
bool Grammar::macro_type(ParseStream& in) {
  take_leaf(in);
  Cursor inside, after;
  const Cursor c = in.cursor();
  // The contents of the macro call are stepped over, not parsed; any of the three delimiters will
  // do.
  if (c.group(Delimiter::Parenthesis, inside, after) ||
      c.group(Delimiter::Bracket, inside, after) || c.group(Delimiter::Brace, inside, after)) {
    in.set_cursor(after);
    return true;
  }
  Lookahead look = in.lookahead();
  look.peek(kParen);
  look.peek(kBracket);
  look.peek(kBrace);
  return fail_look(look);
}

TypeId Grammar::paren_type(ParseStream& in) {
  const uint32_t begin = in.pos();
  ParseStream body = in;
  VX_GT(group(in, Delimiter::Parenthesis, body));
  // Starts out as a tuple and is changed to Paren if it holds one type without a comma: `()` is an
  // empty tuple, `(A)` is Paren, and `(A,)` is a tuple of one.
  const TypeId id = new_type(TypeKind::Tuple);
  if (!body.is_empty()) {
    const TypeId first = type(body, true);
    VX_GT(first != kNoType);
    if (body.is_empty()) {
      arena_[id].kind = TypeKind::Paren;
      arena_[id].elem = first;
    } else {
      arena_[id].elems.push_back(first);
      for (;;) {
        VX_GT(punct(body, ","));
        if (body.is_empty()) break;
        const TypeId next = type(body, true);
        VX_GT(next != kNoType);
        // The result of `type` is held in a local first, since evaluating the parse inside an
        // `arena_[id]` expression could leave a stale reference.
        arena_[id].elems.push_back(next);
        if (body.is_empty()) break;
      }
    }
  }
  arena_[id].range = in.range_from(begin);
  return id;
}

TypeId Grammar::bracket_type(ParseStream& in) {
  const uint32_t begin = in.pos();
  ParseStream body = in;
  VX_GT(group(in, Delimiter::Bracket, body));
  // Assumed to be a slice until something follows the element type; then a `;` is required and the
  // kind becomes Array.
  const TypeId id = new_type(TypeKind::Slice);
  const TypeId elem = type(body, true);
  VX_GT(elem != kNoType);
  arena_[id].elem = elem;
  if (!body.is_empty()) {
    VX_GT(punct(body, ";"));
    const uint32_t len = body.pos();
    while (!body.is_empty()) body.skip_token_tree();
    arena_[id].kind = TypeKind::Array;
    // The length is kept as tokens up to the closing bracket and is not checked as an expression,
    // except that `[T; ]` is refused as empty.
    arena_[id].len = body.range_from(len);
    if (arena_[id].len.empty()) {
      fail_at(body, "expected an expression");
      return kNoType;
    }
  }
  arena_[id].range = in.range_from(begin);
  return id;
}

TypeId Grammar::pointer_type(ParseStream& in, bool reference) {
  const uint32_t begin = in.pos();
  take_leaf(in);
  const TypeId id = new_type(reference ? TypeKind::Reference : TypeKind::Ptr);
  VX_GT(pointer_mutability(in, id));
  // No `+` here, so in `&A + B` the reference ends at `A` and the rest is left to the caller.
  const TypeId elem = type(in, false);
  VX_GT(elem != kNoType);
  arena_[id].elem = elem;
  arena_[id].range = in.range_from(begin);
  return id;
}

// After `&`: an optional lifetime and `mut`; after `*`: `const` or `mut`.
bool Grammar::pointer_mutability(ParseStream& in, TypeId id) {
  if (arena_[id].kind == TypeKind::Reference) {
    // Handing out a reference into the arena works because reading a lifetime adds no types.
    if (in.peek(kLifetime)) VX_G(lifetime(in, arena_[id].lifetime));
    arena_[id].mut_ = in.eat(kw("mut"));
    return true;
  }
  // A raw pointer must say `const` or `mut`, so `*T` is an error, whereas `&T` is complete without
  // either.
  Lookahead look = in.lookahead();
  if (look.peek(kw("const"))) {
    take_leaf(in);
  } else if (look.peek(kw("mut"))) {
    take_leaf(in);
    arena_[id].mut_ = true;
  } else {
    return fail_look(look);
  }
  return true;
}

TypeId Grammar::for_type(ParseStream& in, bool allow_plus) {
  const uint32_t begin = in.pos();
  TokenRange lifetimes;
  VX_GT(bound_lifetimes(in, lifetimes));
  // After the binder, these three words mean a function pointer; anything else has to be a trait.
  if (in.peek(kw("fn")) || in.peek(kw("unsafe")) || in.peek(kw("extern"))) {
    return bare_fn(in, begin, lifetimes);
  }
  // `for<'a> Trait<'a> + Send`: a trait object whose first bound is binder
  // and path.
  const TypeId id = new_type(TypeKind::TraitObject);
  TypeParamBound first;
  VX_GT(bound(in, first));
  first.lifetimes = lifetimes;
  // `bound` started after the binder, so the first bound's range is moved back to take in the
  // `for<...>`.
  first.range.begin = begin;
  arena_[id].bounds.push_back(std::move(first));
  VX_GT(more_bounds(in, allow_plus, id));
  arena_[id].range = in.range_from(begin);
  return id;
}

TypeId Grammar::bare_fn(ParseStream& in, uint32_t begin, TokenRange lifetimes) {
  const TypeId id = new_type(TypeKind::BareFn);
  arena_[id].lifetimes = lifetimes;
  in.eat(kw("unsafe"));
  // The ABI string is optional: both `extern fn()` and `extern "C" fn()` pass. Neither the ABI nor
  // `unsafe` gets a field of its own; they are found in the tokens of the range.
  if (in.eat(kw("extern")) && in.peek(Peek::str_lit())) take_leaf(in);
  VX_GT(keyword(in, "fn"));
  ParseStream args = in;
  VX_GT(group(in, Delimiter::Parenthesis, args));
  while (!args.is_empty()) {
    Vec<Attribute> ignored;
    VX_GT(attrs(args, ignored));
    // Skips a parameter name, as in `fn(x: u8)`. The second colon test keeps the path `a::B` from
    // being cut after `a`.
    if (args.peek(Peek::any_ident()) && args.peek2(kColon) && !args.peek2(kColon2)) {
      take_leaf(args);
      take_leaf(args);
    }
    // The variadic marker must be last, with at most a comma after it. It is not added to `elems`,
    // so it does not count as an input.
    if (args.eat(Peek::punct("..."))) {
      args.eat(kComma);
      VX_GT(empty(args));
      break;
    }
    const TypeId input = type(args, true);
    VX_GT(input != kNoType);
    arena_[id].elems.push_back(input);
    if (args.is_empty()) break;
    VX_GT(punct(args, ","));
  }
  if (in.eat(kArrow)) {
    const TypeId output = type(in, false);
    VX_GT(output != kNoType);
    arena_[id].output = output;
  }
  arena_[id].range = in.range_from(begin);
  return id;
}

TypeId Grammar::object_type(ParseStream& in, bool allow_plus, TypeKind kind, bool dyn) {
  const uint32_t begin = in.pos();
  // `impl` and `dyn` are consumed here; a bare object has no keyword, and its first token already
  // belongs to the first bound.
  if (kind == TypeKind::ImplTrait || dyn) take_leaf(in);
  const TypeId id = new_type(kind);
  arena_[id].dyn_ = dyn;
  TypeParamBound first;
  // At least one bound is required, so `dyn` or `impl` on its own fails here.
  VX_GT(bound(in, first));
  arena_[id].bounds.push_back(std::move(first));
  VX_GT(more_bounds(in, allow_plus, id));
  arena_[id].range = in.range_from(begin);
  return id;
}

#undef VX_G
#undef VX_GT

}  // namespace

// ---- Entry points ----

Result<ParsedItem> parse_derive_input(TokenStream tokens) {
  ParsedItem item;
  // The tokens are moved into the item before the stream is made, so the stream reads from the
  // copy that the result will own.
  item.tokens = std::move(tokens);
  ParseStream in(item.tokens);
  Grammar g(item.types);
  if (!g.derive_input(in, item.input)) return g.take_error();
  // The input must be a single item; tokens left over after it are an error.
  VX_TRY(in.expect_empty());
  return item;
}

// Parses one item from the given part of the stream and returns the index just past its last
// token. Unlike `parse_derive_input` it accepts whatever follows, and the parsed item and its
// types are thrown away.
Result<size_t> parse_derive_input_prefix(const TokenStream& tokens, size_t begin, size_t end) {
  ParseStream in(tokens, static_cast<uint32_t>(begin), static_cast<uint32_t>(end));
  Vec<Type> scratch;
  Grammar g(scratch);
  DeriveInput input;
  if (!g.derive_input(in, input)) return g.take_error();
  return static_cast<size_t>(in.last_end());
}

// The returned id is an index into the caller's arena, which may already hold other types; new
// ones are appended. Each entry point makes its own Grammar, so the nesting count starts from
// zero.
Result<TypeId> parse_type(ParseStream& input, Vec<Type>& arena, bool allow_plus) {
  Grammar g(arena);
  const TypeId id = g.type(input, allow_plus);
  if (id == kNoType) return g.take_error();
  return id;
}

Result<Path> parse_path(ParseStream& input, Vec<Type>& arena, PathStyle style) {
  Grammar g(arena);
  Path p;
  if (!g.path(input, style, p)) return g.take_error();
  return p;
}

Result<QualifiedPath> parse_qualified_path(ParseStream& input, Vec<Type>& arena, PathStyle style) {
  Grammar g(arena);
  QualifiedPath q;
  const uint32_t begin = input.pos();
  if (!g.qpath(input, style, q.qself, q.path)) return g.take_error();
  // Covers the whole path, `<...>` included, whereas the range inside `qself` ends at the `>`.
  q.range = input.range_from(begin);
  return q;
}

Result<GenericArgs> parse_generic_args(ParseStream& input, Vec<Type>& arena) {
  Grammar g(arena);
  // Serves as a holder for the arguments; its identifier is never set, and the fields of interest
  // are copied or moved out below.
  PathSegment seg;
  if (!g.angle_args(input, seg)) return g.take_error();
  GenericArgs out;
  out.range = seg.args_range;
  out.turbofish = seg.turbofish;
  out.args = std::move(seg.args);
  return out;
}

Result<ParsedExpr> parse_expr(ParseStream& input) {
  // Types inside the expression have to be parsed to find its end, but the result is a range, so
  // their arena can be dropped.
  Vec<Type> scratch;
  Grammar g(scratch);
  ParsedExpr e;
  if (!g.expr(input, e.range)) return g.take_error();
  return e;
}

Result<Vec<Attribute>> parse_outer_attributes(ParseStream& input) {
  // Attributes contain no parsed types; the vector is there because a Grammar needs an arena.
  Vec<Type> unused;
  Grammar g(unused);
  Vec<Attribute> out;
  if (!g.attrs(input, out)) return g.take_error();
  return out;
}

Result<Visibility> parse_visibility(ParseStream& input) {
  Vec<Type> unused;
  Grammar g(unused);
  Visibility v;
  if (!g.visibility(input, v)) return g.take_error();
  return v;
}

Result<Generics> parse_generics(ParseStream& input, Vec<Type>& arena) {
  Grammar g(arena);
  Generics out;
  // Input without `<` succeeds with no parameters. A where clause is not read here, as it may come
  // much later in the item.
  if (!g.generics(input, out)) return g.take_error();
  return out;
}

Result<WhereClause> parse_where_clause(ParseStream& input, Vec<Type>& arena) {
  Grammar g(arena);
  WhereClause w;
  // Input that does not start with `where` succeeds with `present` not set by the parse.
  if (!g.where_clause(input, w)) return g.take_error();
  return w;
}

Result<WherePredicate> parse_where_predicate(ParseStream& input, Vec<Type>& arena) {
  Grammar g(arena);
  WherePredicate p;
  if (!g.predicate(input, p)) return g.take_error();
  return p;
}

Result<Vec<TypeParamBound>> parse_bounds(ParseStream& input, Vec<Type>& arena) {
  Grammar g(arena);
  Vec<TypeParamBound> out;
  // An empty list is a success, so a caller that needs at least one bound has to check for it.
  if (!g.bounds(input, out)) return g.take_error();
  return out;
}

}  // namespace vexor
