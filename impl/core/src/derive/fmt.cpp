#include "derive/fmt.h"

#include "common/check.h"
#include "common/decimal.h"
#include "common/optional.h"
#include "common/str.h"
#include "common/vec.h"
#include "derive/idents.h"
#include "derive/scan_expr.h"
#include "quote/quote.h"
#include "syntax/literal.h"
#include "syntax/parse.h"

namespace vexor {

// Helpers in a namespace of their own, so that the single-unit build meets no
// clashing internal names.
namespace fmt_detail {
namespace {

constexpr Peek kArgComma = Peek::punct(",");
constexpr Peek kArgEq = Peek::punct("=");
constexpr Peek kArgEqEq = Peek::punct("==");

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A byte of a non-ASCII character. Placeholder names are matched against
// field names, which the compiler has checked and normalised, so such bytes
// only need to be kept inside the name, not classified.
bool is_non_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool is_word_start(char c) { return is_alpha(c) || c == '_' || is_non_ascii(c); }

// A lookup key: a named member or explicit name by its unraw text, or a
// positional member (empty name) by its index; `pos` is where it came from.
struct Key {
  Str name;
  uint32_t index = 0;
  uint32_t pos = 0;
};

bool key_less(Str name, uint32_t index, const Key& k) {
  return name != k.name ? name < k.name : index < k.index;
}
bool key_less(const Key& a, const Key& b) { return key_less(a.name, a.index, b); }

// A stable bottom-up merge sort: what little sorting this file needs does
// not justify the compile time of <algorithm>.
void sort_keys(Vec<Key>& keys) {
  const size_t n = keys.size();
  Vec<Key> tmp(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = lo + width < n ? lo + width : n;
      const size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) tmp[k++] = key_less(keys[j], keys[i]) ? keys[j++] : keys[i++];
      while (i < mid) tmp[k++] = keys[i++];
      while (j < hi) tmp[k++] = keys[j++];
    }
    keys.swap(tmp);
  }
}

// The first key equal to (name, index) in sorted `keys`, or null.
const Key* find_key(const Vec<Key>& keys, Str name, uint32_t index) {
  size_t lo = 0, hi = keys.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (key_less(keys[mid], Key{name, index, 0})) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == keys.size() || keys[lo].name != name || keys[lo].index != index) return nullptr;
  return &keys[lo];
}

// Sorts the names by unraw text and keeps the first-written of each.
void finish_names(FmtArguments& args) {
  Vec<Key> keys;
  keys.reserve(args.explicit_names.size());
  for (size_t i = 0; i < args.explicit_names.size(); ++i) {
    keys.push_back(Key{args.explicit_names[i].text(), 0, static_cast<uint32_t>(i)});
  }
  sort_keys(keys);
  Vec<IdentUnraw> names;
  names.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0 && keys[i].name == keys[i - 1].name) continue;
    names.push_back(args.explicit_names[keys[i].pos]);
  }
  args.explicit_names = std::move(names);
}

bool has_text(const FmtArguments& args, Str text) {
  const Vec<IdentUnraw>& names = args.explicit_names;
  size_t lo = 0, hi = names.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (names[mid].text() < text) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < names.size() && names[lo].text() == text;
}

// Whether `name =` (not `==`) is next, after a `,` when `after_comma`.
bool peek_name_eq(const ParseStream& input, bool after_comma) {
  if (after_comma) {
    return input.peek(kArgComma) && input.peek2(Peek::any_ident()) && input.peek3(kArgEq) &&
           !input.peek3(kArgEqEq);
  }
  return input.peek(Peek::any_ident()) && input.peek2(kArgEq) && !input.peek2(kArgEqEq);
}

}  // namespace
}  // namespace fmt_detail

// ---- Explicit named arguments ----

bool FmtArguments::has_name(const IdentUnraw& name) const {
  return fmt_detail::has_text(*this, name.text());
}

FmtArguments explicit_named_args(ParseStream& input) {
  ParseStream ahead = input.fork();
  Result<FmtArguments> precise = try_explicit_named_args(ahead);
  if (precise.ok()) {
    input.advance_to(ahead);
    return std::move(precise).value();
  }
  ahead = input.fork();
  Result<FmtArguments> coarse = fallback_explicit_named_args(ahead);
  if (coarse.ok()) {
    input.advance_to(ahead);
    return std::move(coarse).value();
  }
  while (!input.is_empty()) input.skip_token_tree();
  return FmtArguments{};
}

Result<FmtArguments> try_explicit_named_args(ParseStream& input) {
  FmtArguments args;
  int full = -1;  // undecided until the first value
  while (!input.is_empty()) {
    VX_TRY(input.parse_punct(","));
    if (input.is_empty()) break;  // a trailing comma
    const ParseStream begin = input.fork();
    const bool named = fmt_detail::peek_name_eq(input, false);
    if (named) {
      VX_ASSIGN_OR_RETURN(IdentUnraw name, IdentUnraw::parse(input));
      VX_TRY(input.parse_punct("="));
      args.explicit_names.push_back(std::move(name));
    }
    if (full < 0) full = parser_has_full_syntax() ? 1 : 0;
    bool skipped = false;
    if (full == 1) {
      ParseStream expr = input.fork();
      if (parse_expr(expr).ok()) {
        input.advance_to(expr);
        skipped = true;
      }
    }
    if (!skipped) VX_TRY(scan_expr(input));
    if (!named && !args.first_positional) args.first_positional = between(begin, input);
  }
  fmt_detail::finish_names(args);
  return args;
}

Result<FmtArguments> fallback_explicit_named_args(ParseStream& input) {
  FmtArguments args;
  while (!input.is_empty()) {
    if (fmt_detail::peek_name_eq(input, true)) {
      VX_TRY(input.parse_punct(","));
      VX_ASSIGN_OR_RETURN(IdentUnraw name, IdentUnraw::parse(input));
      VX_TRY(input.parse_punct("="));
      args.explicit_names.push_back(std::move(name));
    } else {
      input.skip_token_tree();
    }
  }
  fmt_detail::finish_names(args);
  return args;
}

bool parser_has_full_syntax() {
  // `{ trait Trait {} }`: only a parser that reads items inside blocks,
  // and so every expression, gives a block for it.
  const Span cs = Span::call_site();
  TokenStream probe;
  const size_t outer = probe.open_group(Delimiter::Brace, cs);
  probe.push_ident("trait", cs);
  probe.push_ident("Trait", cs);
  probe.close_group(probe.open_group(Delimiter::Brace, cs));
  probe.close_group(outer);
  ParseStream input(probe);
  Result<ParsedExpr> parsed = parse_expr(input);
  if (!parsed.ok()) return false;
  switch (parsed->kind) {
    case ExprKind::Verbatim:
      return false;
    case ExprKind::Block:
      return true;
  }
  VX_CHECK(false, "parse_expr gave an unknown kind of expression");
  return false;
}

TokenStream between(const ParseStream& begin, const ParseStream& end) {
  TokenStream out;
  const Token* stop = end.cursor().ptr();
  Cursor c = begin.cursor();
  while (!c.eof() && c.ptr() < stop) {
    const Token* tree = c.ptr();
    const Cursor next = c.skip();
    if (stop < next.ptr()) {
      if (tree->is_open(Delimiter::None)) {
        c = Cursor(tree + 1, c.end());
        continue;
      }
      if (out.empty()) out.append(tree, next.raw());
      break;
    }
    out.append(tree, next.raw());
    c = next;
  }
  return out;
}

// ---- Shorthand expansion ----

Str take_int(Str& read) {
  size_t n = 0;
  while (n < read.size() && fmt_detail::is_digit(read[n])) ++n;
  const Str digits = read.substr(0, n);
  read.remove_prefix(n);
  return digits;
}

Str take_ident(Str& read) {
  size_t n = 0;
  while (n < read.size() && (fmt_detail::is_word_start(read[n]) || fmt_detail::is_digit(read[n]))) {
    ++n;
  }
  const Str word = read.substr(0, n);
  read.remove_prefix(n);
  return word;
}

namespace fmt_detail {
namespace {

// The trait a placeholder asks for, by the last character of its spec; any
// other character means Display.
struct SpecTrait {
  char last;
  Trait trait;
};
constexpr SpecTrait kSpecTraits[] = {
    {'?', Trait::Debug},   {'o', Trait::Octal},  {'x', Trait::LowerHex}, {'X', Trait::UpperHex},
    {'p', Trait::Pointer}, {'b', Trait::Binary}, {'e', Trait::LowerExp}, {'E', Trait::UpperExp},
};

Trait spec_trait(char last) {
  for (const SpecTrait& s : kSpecTraits) {
    if (s.last == last) return s.trait;
  }
  return Trait::Display;
}

constexpr uint32_t kTraitCount = static_cast<uint32_t>(Trait::UpperExp) + 1;
static_assert(kTraitCount <= 16, "a field's traits are a 16-bit set");

// The prefixes of local names: `{x}`, `{x:p}` and every other spec.
enum class Prefix : uint8_t { Display, Pointer, Field };
constexpr Str kPrefixes[] = {"__display", "__pointer", "__field"};
static_assert(count_of(kPrefixes) == 3);

// What one call has recorded about one field.
struct FieldState {
  uint16_t traits = 0;  // bit per Trait: the implied bounds
  // Bit per Prefix: the local already bound. A local name is made from its
  // prefix and the field alone (the `_` lengthening depends only on the
  // explicit names), so this is the set of bound names.
  uint8_t bound = 0;
};

// Whether a placeholder of `value` names a formatting trait the formatting
// macro does not know: `{x:q}`, `{:w10}`, `{:e?}`. The macro reports those at
// an offset into the string it is given, where a rewritten string has moved
// the user's text, so such a string is left as written. ASCII only, and
// false whenever unsure: a false answer only risks a misplaced caret.
bool names_unknown_trait(Str value) {
  for (size_t open = value.find('{'); open != Str::npos; open = value.find('{', open)) {
    if (open + 1 < value.size() && value[open + 1] == '{') {
      open += 2;
      continue;
    }
    const size_t close = value.find('}', open);
    if (close == Str::npos) return false;
    Str inside = value.substr(open + 1, close - open - 1);
    open = close;
    const size_t colon = inside.find(':');
    if (colon == Str::npos) continue;
    Str spec = inside.substr(colon + 1);
    while (!spec.empty() && (spec.back() == ' ' || spec.back() == '\t' || spec.back() == '\n' ||
                             spec.back() == '\r')) {
      spec.remove_suffix(1);
    }
    const bool debug = !spec.empty() && spec.back() == '?';
    if (debug) spec.remove_suffix(1);
    // The trait is the word at the end; digits before it are a width or
    // precision, and a word followed by `$` is an argument, not a trait.
    size_t begin = spec.size();
    while (begin > 0 &&
           (is_alpha(spec[begin - 1]) || is_digit(spec[begin - 1]) || spec[begin - 1] == '_')) {
      --begin;
    }
    while (begin < spec.size() && is_digit(spec[begin])) ++begin;
    const Str word = spec.substr(begin);
    if (word.empty()) continue;
    const bool known = debug ? word == "x" || word == "X"
                             : word.size() == 1 && Str("xXobeEp").find(word[0]) != Str::npos;
    if (!known) return true;
  }
  return false;
}

// The widths and precisions that a spec (`:` and what follows it) takes
// from an argument, `1$` or `w$`: views into `spec` of the index or name,
// without the `$`. Read as the formatting macro reads a spec:
// [[fill]align][sign]['#']['0'][width]['.' precision]type.
size_t count_params(Str spec, Str (&out)[2]) {
  if (!spec.starts_with(":")) return 0;
  Str s = spec.substr(1);
  size_t n = 0;
  const auto param = [&](Str& rest) {
    Str t = rest;
    Str name = take_int(t);
    if (name.empty()) name = take_ident(t);
    if (name.empty() || !t.starts_with("$")) return false;
    out[n++] = name;
    rest = t.substr(1);
    return true;
  };
  constexpr Str kAlign = "<^>";
  // The fill is any one character, so its length is read from its lead byte.
  const unsigned char lead = s.empty() ? 0 : static_cast<unsigned char>(s[0]);
  const size_t fill = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (s.size() > fill && kAlign.find(s[fill]) != Str::npos) {
    s.remove_prefix(fill + 1);
  } else if (!s.empty() && kAlign.find(s[0]) != Str::npos) {
    s.remove_prefix(1);
  }
  if (s.starts_with("+") || s.starts_with("-")) s.remove_prefix(1);
  if (s.starts_with("#")) s.remove_prefix(1);
  if (s.starts_with("0$")) {
    out[n++] = s.substr(0, 1);
    s.remove_prefix(2);
  } else {
    if (s.starts_with("0")) s.remove_prefix(1);  // the zero-padding flag
    if (!param(s)) take_int(s);
  }
  if (s.starts_with(".") && !s.starts_with(".*")) {
    s.remove_prefix(1);
    param(s);
  }
  return n;
}

// A placeholder's member as the string names it: a name, or an index.
struct Member {
  bool named = false;
  Str word;
  uint32_t index = 0;
};

// The locals of one call, made once per field and prefix.
struct Locals {
  const FmtArguments& args;
  const Vec<Key>& members;
  Span span;  // the format literal's
  Vec<FieldState>& state;
  Vec<LocalBinding>& bindings;

  // The local of `m`, field `pos`, under `prefix`, bound on first use.
  String bind(const Member& m, uint32_t pos, Prefix prefix) {
    String name(kPrefixes[static_cast<size_t>(prefix)]);
    Span local_span = span;
    if (m.named) {
      name += '_';
      name.append(m.word);
      local_span = Span::call_site();
    } else {
      name += decimal(m.index);
    }
    // Neither an explicit argument's name nor a field's: the explicit
    // arguments may read that field's binding, which the local would hide.
    while (has_text(args, name) || find_key(members, name, 0) != nullptr) {
      name.insert(0, "_");
      local_span = Span::call_site();
    }
    FieldState& fs = state[pos];
    const uint8_t bit = static_cast<uint8_t>(1u << static_cast<uint32_t>(prefix));
    if (fs.bound & bit) return name;
    fs.bound |= bit;

    TokenStream wrapped;
    const Token val = m.named ? call_site_ident(IdentUnraw(ident(m.word, span)).to_local())
                              : local_ident(positional_local(m.index), span);
    if (prefix == Prefix::Display) {
      wrapped.push(val);
      wrapped.push_punct('.', Spacing::Alone, span);
      wrapped.push_ident("as_display", span);
      wrapped.close_group(wrapped.open_group(Delimiter::Parenthesis, span));
    } else if (prefix == Prefix::Pointer) {
      const Span cs = Span::call_site();
      wrapped.push_op("::", cs);
      wrapped.push_ident("vexor", cs);
      wrapped.push_op("::", cs);
      wrapped.push_ident("__private", cs);
      wrapped.push_op("::", cs);
      wrapped.push_ident("Var", cs);
      const size_t group = wrapped.open_group(Delimiter::Parenthesis, cs);
      wrapped.push(val);
      wrapped.close_group(group);
    } else {
      wrapped.push(val);
    }
    // The format string reads the local, so it resolves as the string does.
    bindings.push_back(LocalBinding{
        IdentUnraw(ident(name, local_span.resolved_at(span))).to_local(), std::move(wrapped)});
    return name;
  }
};

// `spec` with each width and precision that names a field replaced by the
// field's local (the value itself, as `{x:?}` binds it); empty when none does.
// An index names a field only when the fields are positional and no explicit
// positional argument could be meant instead.
String rewrite_counts(Str spec, const Vec<Key>& members, bool by_index, Locals& locals) {
  Str params[2];
  const size_t n = count_params(spec, params);
  String rewritten;
  size_t copied = 0;
  for (size_t i = 0; i < n; ++i) {
    Member m;
    if (is_digit(params[i][0])) {
      if (!by_index || !parse_decimal32(params[i], m.index)) continue;
    } else {
      if (has_text(locals.args, params[i])) continue;
      m.named = true;
      m.word = params[i];
    }
    const Key* field = find_key(members, m.word, m.index);
    if (!field) continue;
    const size_t at = static_cast<size_t>(params[i].data() - spec.data());
    rewritten.append(spec.substr(copied, at - copied));
    rewritten.append(locals.bind(m, field->pos, Prefix::Field));
    copied = at + params[i].size();
  }
  if (copied == 0) return {};
  rewritten.append(spec.substr(copied));
  return rewritten;
}

// The span of `s` where the user wrote it: rewritten tokens resolve at the
// call site, which would report a message inside the derive's expansion.
Span as_written(Span s) { return Span::input(s.loc); }

}  // namespace

Status expand_shorthand(Display& d, const Vec<MemberUnraw>& fields, Str container) {
  FmtArguments args;
  {
    ParseStream input(d.arguments);
    args = explicit_named_args(input);
  }

  Vec<Key> members;
  members.reserve(fields.size());
  bool positional_allowed = true;
  for (size_t i = 0; i < fields.size(); ++i) {
    const MemberUnraw& m = fields[i];
    const uint32_t pos = static_cast<uint32_t>(i);
    if (m.is_named()) {
      members.push_back(Key{m.ident().text(), 0, pos});
    } else {
      members.push_back(Key{{}, m.index(), pos});
      positional_allowed = false;
    }
  }
  sort_keys(members);

  const Span span = d.format_literal.span;
  const Optional<String> value = string_value(d.format_literal);
  if (!value) return ok_status();  // not a string: the formatting macro says so
  Str read = *value;
  String out;
  if (read.find('}') != Str::npos) d.uses_write_macro = true;

  bool bonus_display = false;
  bool self_display = false;
  Vec<FieldState> state(fields.size());
  Vec<LocalBinding> bindings;
  Locals locals{args, members, span, state, bindings};
  const bool counts_by_index = !positional_allowed && !args.first_positional;

  for (;;) {
    const size_t brace = read.find('{');
    if (brace == Str::npos) break;
    d.uses_write_macro = true;
    out.append(read.substr(0, brace + 1));
    read.remove_prefix(brace + 1);
    if (!read.empty() && read[0] == '{') {
      out += '{';
      read.remove_prefix(1);
      continue;
    }
    // A malformed string is left as written, for the formatting macro to
    // report: here, an unmatched `{` at the end.
    if (read.empty()) return ok_status();

    Member m;
    bool member = false;  // whether the placeholder names a field or a capture
    const char first = read[0];
    if (is_digit(first)) {
      const Str digits = take_int(read);
      if (!positional_allowed && args.first_positional) {
        const Vec<Token>& arg = args.first_positional->tokens();
        String message = "ambiguous reference to positional arguments by number in a ";
        message.append(container);
        message.append("; change this to a named argument");
        const Span cs = Span::call_site();
        return Diagnostic(arg.empty() ? cs : as_written(arg.front().span),
                          arg.empty() ? cs : as_written(arg.back().span), std::move(message));
      }
      if (!parse_decimal32(digits, m.index)) return ok_status();
      member = true;
    } else if (is_word_start(first)) {
      if (read.starts_with("r#")) continue;
      m.word = take_ident(read);
      if (m.word == "_") {
        out += '_';
      } else if (has_text(args, m.word)) {
        // An explicit argument of that name wins over a field.
        out.append(m.word);
      } else {
        m.named = true;
        member = true;
      }
    }
    // `{}`, `{:?}`, `{_}` and explicit names refer to explicit arguments.

    const size_t close = read.find('}');
    if (close == Str::npos) {
      if (member) return ok_status();
      continue;
    }
    const Str spec = read.substr(0, close);
    if (member) {
      const Trait trait = spec.empty() ? Trait::Display : spec_trait(spec.back());
      if (spec.empty()) bonus_display = true;
      if (m.named && m.word == "self" && trait == Trait::Display) self_display = true;

      if (const Key* field = find_key(members, m.word, m.index)) {
        state[field->pos].traits |= static_cast<uint16_t>(1u << static_cast<uint32_t>(trait));
        const Prefix prefix = spec.empty()              ? Prefix::Display
                              : trait == Trait::Pointer ? Prefix::Pointer
                                                        : Prefix::Field;
        out.append(locals.bind(m, field->pos, prefix));
      } else {
        // Not a field: whatever the formatting macro finds under that name
        // or position.
        out.append(m.named ? String(m.word) : decimal(m.index));
      }
    }
    // A spec that runs into the next placeholder is malformed: left as written.
    const String counts = spec.find('{') == Str::npos
                              ? rewrite_counts(spec, members, counts_by_index, locals)
                              : String();
    if (!counts.empty()) {
      out.append(counts);
      read.remove_prefix(close);
    }
  }
  out.append(read);
  if (out != *value && names_unknown_trait(*value)) return ok_status();

  Token literal;
  literal.kind = TokenKind::Literal;
  literal.lit_kind = LiteralKind::Str;
  literal.set_text(keep_text(out));
  literal.span = span;
  d.format_literal = std::move(literal);
  d.needs_display_adapter = bonus_display;
  d.recursive_self_display = self_display;
  d.required_bounds.clear();
  for (size_t i = 0; i < state.size(); ++i) {
    for (uint32_t t = 0; t < kTraitCount; ++t) {
      if (state[i].traits & (1u << t)) {
        d.required_bounds.push_back(FieldBound{static_cast<uint32_t>(i), static_cast<Trait>(t)});
      }
    }
  }
  d.local_bindings = std::move(bindings);
  return ok_status();
}

}  // namespace fmt_detail

Status Display::expand_shorthand(const Vec<MemberUnraw>& members, Str container) {
  return fmt_detail::expand_shorthand(*this, members, container);
}

// ---- Emission ----

Str trait_name(Trait t) {
  static constexpr Str kNames[] = {
#define VX_TRAIT_NAME(name) #name,
      VX_TRAITS(VX_TRAIT_NAME)
#undef VX_TRAIT_NAME
  };
  constexpr size_t kCount = count_of(kNames);
  static_assert(kCount == 9, "one name per Trait");
  const size_t i = static_cast<size_t>(t);
  VX_CHECK(i < kCount, "a Trait value out of range");
  return kNames[i];
}

void trait_to_tokens(Trait t, TokenStream& out) {
  const Span call = Span::call_site();
  // The space keeps the last `:` alone: a punct written right before `#name`
  // would come out joint to it.
  VX_QUOTE_INTO(out, call, "::core::fmt:: #name", {"name", ident(trait_name(t), call)});
}

void Display::to_tokens(TokenStream& out) const {
  const Span call = Span::call_site();
  if (recursive_self_display) {
    // Calls itself so that the compiler's recursion lint, reported at the
    // format string, tells the user that `{self}` recurses.
    VX_QUOTE_INTO(out, format_literal.span,
                  "#[warn(unconditional_recursion)] fn _fmt() { _fmt() }");
  }
  TokenStream write;
  if (uses_write_macro) {
    write = VX_QUOTE(call, "::core::write!(#formatter, #format_literal #arguments)",
                     {"formatter", formatter_ident()}, {"format_literal", format_literal},
                     {"arguments", arguments});
  } else {
    write = VX_QUOTE(call, "#formatter.write_str(#format_literal)",
                     {"formatter", formatter_ident()}, {"format_literal", format_literal});
  }
  if (local_bindings.empty()) {
    out.append(write);
    return;
  }
  TokenStream values;
  TokenStream locals;
  for (const LocalBinding& binding : local_bindings) {
    values.append(binding.value);
    values.push_punct(',', Spacing::Alone, call);
    locals.push(binding.local);
    locals.push_punct(',', Spacing::Alone, call);
  }
  VX_QUOTE_INTO(out, call, "match (#values) { (#locals) => #write }", {"values", values},
                {"locals", locals}, {"write", write});
}

Optional<TokenStream> use_as_display(bool needed) {
  if (!needed) return nullopt;
  return VX_QUOTE(Span::call_site(), "use ::vexor::__private::AsDisplay as _;");
}

}  // namespace vexor
