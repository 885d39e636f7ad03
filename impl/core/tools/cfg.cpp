/*
 * Applies conditional compilation to an item's tokens in two passes. The first rewrites the flat
 * token buffer, replacing each cfg_attr by the attributes it stands for and dropping the item's
 * derives; the second parses the result and cuts out the variants and fields whose cfg is false.
 * The order matters, because a cfg_attr can itself produce a cfg. Predicates are evaluated
 * recursively against a CfgSet, with nullopt for malformed ones. Groups are skipped by the
 * distance stored in their Open token, so each rebuilt buffer has its distances recomputed before
 * it becomes a stream.
 */
#include "cfg.h"

#include <algorithm>
#include <utility>

#include "syntax/literal.h"
#include "syntax/parse.h"

namespace vexor::tool {
namespace {

bool is_name_char(char c, bool first) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (!first && c >= '0' && c <= '9');
}

// The top-level comma-separated pieces of [begin, end), without empty ones
// (a trailing comma leaves one).
std::vector<TokenSpan> split_commas(const Token* begin, const Token* end) {
  std::vector<TokenSpan> parts;
  const Token* start = begin;
  for (const Token* t = begin; t < end;) {
    if (t->is_punct(',')) {
      if (start < t) parts.push_back({start, t});
      start = ++t;
    } else {
      // Jumps past the matching Close, so commas inside a group do not split: `a, all(b, c),`
      // gives `a` and `all(b, c)`.
      t += t->kind == TokenKind::Open ? t->group_len + 1 : 1;
    }
  }
  if (start < end) parts.push_back({start, end});
  return parts;
}

// When [begin, end) is exactly `keyword(...)`, the inside of the group.
std::optional<TokenSpan> call_args(const Token* begin, const Token* end, std::string_view keyword) {
  if (end - begin < 3 || !begin->is_ident(keyword) || !begin[1].is_open(Delimiter::Parenthesis)) {
    return std::nullopt;
  }
  const Token* close = begin + 1 + begin[1].group_len;
  // Something follows the group, as in `not(a) b`, so this is not a single call.
  if (close + 1 != end) return std::nullopt;
  return TokenSpan{begin + 2, close};
}

void append(TokenBuffer& out, const Token* begin, const Token* end) {
  for (const Token* t = begin; t < end; ++t) out.push_back(*t);
}

// Sets each Open token's distance to its Close; false when unbalanced.
bool relink_groups(TokenBuffer& tokens) {
  // Indices of the groups still open, innermost last. Copied tokens keep the distances of their
  // old buffer, which are wrong once anything between Open and Close was added or cut.
  std::vector<size_t> open;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == TokenKind::Open) {
      open.push_back(i);
    } else if (tokens[i].kind == TokenKind::Close) {
      if (open.empty()) return false;
      tokens[open.back()].group_len = static_cast<uint32_t>(i - open.back());
      open.pop_back();
    }
  }
  return open.empty();
}

TokenStream make_stream(TokenBuffer tokens) {
  TokenStream out;
  // An unbalanced buffer gives an empty stream instead of one with wrong group distances.
  if (relink_groups(tokens)) (void)out.assign(std::move(tokens));
  return out;
}

// The tokens [begin, end) with every cfg_attr, at any depth, replaced by
// what it stands for, and without the item's own derive attributes: the
// compiler hands a derive the item without them.
TokenBuffer expand_cfg_attrs(const Token* begin, const Token* end, const CfgSet& cfg) {
  TokenBuffer out;
  out.reserve(static_cast<size_t>(end - begin));
  // Counts open groups, so 0 means the item's own level. Attribute brackets are stepped over whole
  // and do not count.
  size_t depth = 0;
  for (const Token* t = begin; t < end;) {
    const Token* bracket = t + 1;
    const bool inner = t->is_punct('#') && bracket < end && bracket->is_punct('!');
    if (inner) ++bracket;
    if (t->is_punct('#') && bracket < end && bracket->is_open(Delimiter::Bracket)) {
      const Token* close = bracket + bracket->group_len;
      // One attribute may yield several or none: with x set, `#[cfg_attr(x, a, b)]` becomes `#[a]
      // #[b]`.
      for (const TokenSpan& attr : configured_attrs(bracket + 1, close, cfg)) {
        // Tested after cfg_attr is resolved, so a derive that came out of one is dropped as well.
        if (depth == 0 && !inner && call_args(attr.begin, attr.end, "derive")) continue;
        append(out, t, bracket + 1);  // `#`, `!` and `[` as written
        append(out, attr.begin, attr.end);
        out.push_back(*close);
      }
      t = close + 1;
      continue;
    }
    if (t->kind == TokenKind::Open) ++depth;
    if (t->kind == TokenKind::Close) --depth;
    out.push_back(*t++);
  }
  return out;
}

bool any_cfg_removes(const ParsedItem& item, const decltype(Field::attrs)& attrs,
                     const CfgSet& cfg) {
  return std::any_of(attrs.begin(), attrs.end(), [&](const Attribute& a) {
    const Token* open = &item.tok(a.bracket);
    return cfg_removes(open + 1, open + open->group_len, cfg);
  });
}

// Marks a variant's or field's tokens, with the comma after them, for removal.
void remove(const ParsedItem& item, TokenRange range, std::vector<TokenRange>& removed) {
  uint32_t end = range.end;
  // Takes the comma along, since `A, , C` would not parse. When the last entry has no comma, the
  // one before it stays as a trailing comma.
  if (end < item.tokens.size() && item.tok(end).is_punct(',')) ++end;
  removed.push_back({range.begin, end});
}

void remove_fields(const ParsedItem& item, const Fields& fields, const CfgSet& cfg,
                   std::vector<TokenRange>& removed) {
  for (const Field& f : fields.fields) {
    if (any_cfg_removes(item, f.attrs, cfg)) remove(item, f.range, removed);
  }
}

}  // namespace

bool CfgSet::add(std::string_view spec) {
  const size_t eq = spec.find('=');
  // Without `=`, eq is npos and substr returns the whole text. With spaces, as in `feature =
  // "std"`, the name ends in a blank and is refused.
  const std::string_view name = spec.substr(0, eq);
  if (name.empty() || !is_name_char(name[0], true) ||
      !std::all_of(name.begin(), name.end(), [](char c) { return is_name_char(c, false); })) {
    return false;
  }
  Option option{std::string(name), std::nullopt};
  if (eq != std::string_view::npos) {
    std::string_view value = spec.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    option.value = std::string(value);
  }
  // Reached only for a valid spec, so a refused one leaves the set as it was. The first accepted
  // option ends the state in which everything holds.
  everything_ = false;
  options_.push_back(std::move(option));
  return true;
}

bool CfgSet::holds(std::string_view name, std::optional<std::string_view> value) const {
  if (everything_) return true;
  return std::any_of(options_.begin(), options_.end(), [&](const Option& o) {
    // A bare name and a name with a value are different options: `feature="std"` does not make
    // `feature` hold.
    return o.name == name && o.value.has_value() == value.has_value() &&
           (!value || *o.value == *value);
  });
}

std::optional<bool> eval_cfg(const Token* begin, const Token* end, const CfgSet& cfg) {
  if (begin == end || begin->kind != TokenKind::Ident || begin->raw) return std::nullopt;
  const std::string_view name = begin->text();
  if (end - begin == 1) {
    if (name == "true" || name == "false") return name == "true";
    return cfg.holds(name, std::nullopt);
  }
  if (end - begin == 3 && begin[1].is_punct('=') && begin[2].kind == TokenKind::Literal) {
    const auto value = string_value(begin[2]);
    if (!value) return std::nullopt;
    return cfg.holds(name, std::string_view(*value));
  }
  // Passing the predicate's own name as keyword checks only the shape `name(...)`; which names are
  // allowed is tested next.
  const std::optional<TokenSpan> args = call_args(begin, end, name);
  if (!args || (name != "all" && name != "any" && name != "not")) return std::nullopt;
  const std::vector<TokenSpan> parts = split_commas(args->begin, args->end);
  if (name == "not") {
    if (parts.size() != 1) return std::nullopt;
    const std::optional<bool> inner = eval_cfg(parts[0].begin, parts[0].end, cfg);
    if (!inner) return std::nullopt;
    return !*inner;
  }
  // all() holds and any() does not; a malformed part spoils either.
  const bool all = name == "all";
  bool result = all;
  for (const TokenSpan& part : parts) {
    const std::optional<bool> value = eval_cfg(part.begin, part.end, cfg);
    if (!value) return std::nullopt;
    // For all, a false part turns the result false; for any, a true part turns it true. The loop
    // runs on after that, so a malformed later part is still noticed.
    if (*value != all) result = !all;
  }
  return result;
}

std::vector<TokenSpan> configured_attrs(const Token* begin, const Token* end, const CfgSet& cfg) {
  const std::optional<TokenSpan> args = call_args(begin, end, "cfg_attr");
  if (!args) return {{begin, end}};
  const std::vector<TokenSpan> parts = split_commas(args->begin, args->end);
  // Comparing the optional with true sends both false and malformed predicates this way.
  if (parts.empty() || eval_cfg(parts[0].begin, parts[0].end, cfg) != true) return {};
  std::vector<TokenSpan> out;
  for (size_t i = 1; i < parts.size(); ++i) {
    // Recursion handles a cfg_attr nested in another, whose results join the list in written
    // order.
    std::vector<TokenSpan> inner = configured_attrs(parts[i].begin, parts[i].end, cfg);
    out.insert(out.end(), inner.begin(), inner.end());
  }
  return out;
}

bool cfg_removes(const Token* begin, const Token* end, const CfgSet& cfg) {
  const std::optional<TokenSpan> args = call_args(begin, end, "cfg");
  if (!args) return false;
  const std::vector<TokenSpan> parts = split_commas(args->begin, args->end);
  // A malformed predicate is nullopt, which does not equal false, so the variant or field stays.
  return parts.size() == 1 && eval_cfg(parts[0].begin, parts[0].end, cfg) == false;
}

TokenStream configure_item(const Token* begin, const Token* end, const CfgSet& cfg) {
  TokenStream expanded = make_stream(expand_cfg_attrs(begin, end, cfg));
  Result<ParsedItem> parsed = parse_derive_input(expanded);
  if (!parsed.ok()) return expanded;
  const ParsedItem& item = parsed.value();

  std::vector<TokenRange> removed;
  remove_fields(item, item.input.fields, cfg, removed);
  for (const Variant& v : item.input.variants) {
    if (any_cfg_removes(item, v.attrs, cfg)) {
      // Fields of a removed variant are not looked at, so no removed range lies inside another and
      // the copy below can go straight forward.
      remove(item, v.range, removed);
    } else {
      remove_fields(item, v.fields, cfg, removed);
    }
  }
  if (removed.empty()) return expanded;
  // The copy loop needs ascending ranges, because `at` moves from the end of one to the start of
  // the next.
  std::sort(removed.begin(), removed.end(),
            [](TokenRange a, TokenRange b) { return a.begin < b.begin; });
  const Token* tokens = item.tokens.tokens().data();
  TokenBuffer kept;
  uint32_t at = 0;
  for (const TokenRange& r : removed) {
    append(kept, tokens + at, tokens + r.begin);
    at = r.end;
  }
  append(kept, tokens + at, tokens + item.tokens.size());
  // Enclosing groups have become shorter, so their distances are computed again here.
  return make_stream(std::move(kept));
}

}  // namespace vexor::tool
