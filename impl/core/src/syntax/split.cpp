#include "syntax/parse.h"

namespace vexor {

namespace {

void push_list_punct(TokenStream& out, char ch) {
  out.push_punct(ch, Spacing::Alone, Span::call_site());
}

}  // namespace

SplitGenerics split_for_impl(const ParsedItem& item) {
  SplitGenerics out;
  const std::vector<GenericParam>& params = item.input.generics.params;
  if (!params.empty()) {
    push_list_punct(out.impl_params, '<');
    push_list_punct(out.type_args, '<');
    bool first = true;
    // Lifetimes first, then the rest, each in written order.
    for (int pass = 0; pass < 2; ++pass) {
      for (const GenericParam& p : params) {
        if ((p.kind == GenericParamKind::Lifetime) != (pass == 0)) continue;
        if (!first) {
          push_list_punct(out.impl_params, ',');
          push_list_punct(out.type_args, ',');
        }
        first = false;
        out.impl_params.append(item.begin(p.without_default), item.end(p.without_default));
        out.type_args.append(item.begin(p.name), item.end(p.name));
      }
    }
    push_list_punct(out.impl_params, '>');
    push_list_punct(out.type_args, '>');
  }
  const WhereClause& where = item.input.generics.where_clause;
  if (where.present && !where.predicates.empty()) {
    out.where_clause.append(item.begin(where.range), item.end(where.range));
  }
  return out;
}

bool path_is_ident(const ParsedItem& item, TokenRange path, std::string_view name) {
  if (path.size() != 1) return false;
  return item.tok(path.begin).is_ident(name);
}

}  // namespace vexor
