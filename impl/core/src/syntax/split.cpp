/*
 * Builds the token pieces of a generated impl header from a parsed item, and holds the range
 * copying they rely on. split_for_impl sends one walk over the generics into two parallel lists,
 * one declaring the parameters and one naming them, and copies the where clause apart. A caller
 * adding predicates runs open_where_clause on that clause first. Tokens taken from the item go
 * through append_range, so each piece stays balanced.
 */
#include "common/vec.h"
#include "syntax/parse.h"

namespace vexor {

namespace {

void push_list_punct(TokenStream& out, char ch) {
  out.push_punct(ch, Spacing::Alone, Span::call_site());
}

}  // namespace

SplitGenerics split_for_impl(const ParsedItem& item) {
  SplitGenerics out;
  const Vec<GenericParam>& params = item.input.generics.params;
  if (!params.empty()) {
    push_list_punct(out.impl_params, '<');
    push_list_punct(out.type_args, '<');
    bool first = true;
    // Lifetimes first, then the rest, each in written order.
    for (int pass = 0; pass < 2; ++pass) {
      for (const GenericParam& p : params) {
        // Pass 0 takes lifetimes and pass 1 the rest: `<T: Clone = u8, 'a>` gives `<'a, T: Clone>`
        // and `<'a, T>`.
        if ((p.kind == GenericParamKind::Lifetime) != (pass == 0)) continue;
        if (!first) {
          push_list_punct(out.impl_params, ',');
          push_list_punct(out.type_args, ',');
        }
        first = false;
        append_range(out.impl_params, item.begin(p.without_default), item.end(p.without_default));
        append_range(out.type_args, item.begin(p.name), item.end(p.name));
      }
    }
    push_list_punct(out.impl_params, '>');
    push_list_punct(out.type_args, '>');
  }
  const WhereClause& where = item.input.generics.where_clause;
  // A bare `where` is dropped, so an empty stream means no predicates.
  if (where.present && !where.predicates.empty()) {
    append_range(out.where_clause, item.begin(where.range), item.end(where.range));
  }
  return out;
}

// Append a predicate after each call; a second call straight away would give `where ,`.
void open_where_clause(TokenStream& where_clause) {
  if (where_clause.empty()) {
    where_clause.push_ident("where", Span::call_site());
  } else if (!where_clause.tokens().back().is_punct(',')) {
    push_list_punct(where_clause, ',');
  }
}

void append_range(TokenStream& out, const Token* begin, const Token* end) {
  const Token* t = begin;
  // Hops over whole groups; stopping before `end` means a delimiter has no partner in the range.
  while (t < end && t->kind != TokenKind::Close &&
         (t->kind != TokenKind::Open || t + t->group_len < end)) {
    t += t->kind == TokenKind::Open ? t->group_len + 1 : 1;
  }
  if (t >= end) {
    out.append(begin, end);
    return;
  }
  // Unbalanced: rebuild, keeping the groups that lie wholly inside.
  Vec<size_t> open;
  for (t = begin; t < end; ++t) {
    if (t->kind == TokenKind::Open) {
      if (t + t->group_len < end) {
        open.push_back(out.open_group(t->delim, t->span, t->group().close, t->group().whole));
      }
    } else if (t->kind == TokenKind::Close) {
      // With nothing open, this Close belongs to a group begun before the range, so it is dropped.
      if (!open.empty()) {
        out.close_group(open.back());
        open.pop_back();
      }
    } else {
      out.push(*t);
    }
  }
}

TokenStream ParsedItem::slice(TokenRange r) const {
  TokenStream out;
  append_range(out, begin(r), end(r));
  return out;
}

bool path_is_ident(const ParsedItem& item, TokenRange path, Str name) {
  // Also keeps an empty path from reading a token outside it.
  if (path.size() != 1) return false;
  return item.tok(path.begin).is_ident(name);
}

}  // namespace vexor
