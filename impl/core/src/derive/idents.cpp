/*
 * Builds tokens whose spans decide how names resolve: identifiers keep a location but take
 * call-site or mixed-site resolution, while lifetimes, lacking hygiene, are renamed until unique.
 */
#include "derive/idents.h"

#include "common/str.h"
#include "quote/quote.h"

namespace vexor {

Token call_site_ident(const Token& ident) {
  Token copy = ident;
  copy.span = ident.span.resolved_at(Span::call_site());
  return copy;
}

Token local_ident(Str name, Span span) { return call_site_ident(ident(name, span)); }

Token formatter_ident() { return ident("__formatter", Span::mixed_site()); }

TokenStream fresh_lifetime(const ParsedItem& item, Str name) {
  auto declared = [&item](Str text) {
    for (const GenericParam& p : item.input.generics.params) {
      // A lifetime's name spans two tokens, so `+ 1` skips the `'` and compares the bare
      // identifier.
      if (p.kind == GenericParamKind::Lifetime && item.tok(p.name.begin + 1).text() == text) {
        return true;
      }
    }
    return false;
  };
  // With `'a` and `'_a` declared, "a" becomes "__a".
  String text(name);
  while (declared(text)) text.insert(0, "_");
  const Span call = Span::call_site();
  TokenStream out;
  out.push_punct('\'', Spacing::Joint, call);
  out.push_ident(keep_text(text), call);
  return out;
}

}  // namespace vexor
