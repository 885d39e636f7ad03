/*
 * Turns one parsed struct or enum into the Rust impls that make it an error type: `Error`,
 * `Display` where an attribute supplies the text, and `From` for a `#[from]` field. `derive` runs
 * `try_expand`, which builds the model, validates it and passes it to `impl_struct` or
 * `impl_enum`. Both expanders first build the bodies of `source` and `provide`, collecting trait
 * bounds for generic field types on the way, and then write the `Error` impl whose where clause
 * carries those bounds; `Display` and `From` follow in the same stream. Much of the remaining care
 * goes into spans: scaffolding is quoted at the call site, while code that depends on a user's
 * field or attribute takes that span, so that Rust reports type errors there.
 */
#include "derive/expand.h"

#include <utility>

#include "common/check.h"
#include "common/optional.h"
#include "common/str.h"
#include "common/vec.h"
#include "derive/ast.h"
#include "derive/attr.h"
#include "derive/fallback.h"
#include "derive/generics.h"
#include "derive/idents.h"
#include "derive/prop.h"
#include "derive/valid.h"
#include "quote/quote.h"
#include "syntax/parse.h"

namespace vexor {

// There is no partial output: a Diagnostic from any stage discards the expansion, and the fallback
// starts again from `item` and the error alone.
TokenStream derive(const ParsedItem& item, const DeriveOptions& options) {
  Result<TokenStream> expanded = try_expand(item, options);
  if (expanded.ok()) return std::move(expanded).value();
  return fallback::expand(item, expanded.error());
}

// The order matters. The expanders dereference attributes and check field counts on the
// understanding that the model has been validated, so nothing may be expanded before both checks
// have passed.
Result<TokenStream> try_expand(const ParsedItem& item, const DeriveOptions& options) {
  VX_ASSIGN_OR_RETURN(ast::Input input, ast::Input::from_parsed(item));
  VX_TRY(input.validate());
  VX_TRY(ast::check_backtrace_rustc(input, options.old_rustc));
  // Whatever has no `struct_data` is taken to be an enum, so `enum_data` is dereferenced without a
  // test. Both are moved out, which leaves `input` unusable afterwards.
  if (input.struct_data) return impl_struct(std::move(*input.struct_data), options);
  return impl_enum(std::move(*input.enum_data), options);
}

// ---- Expansion helpers ----

namespace {

TokenStream member_tokens(const MemberUnraw& member) {
  TokenStream out;
  member.to_tokens(out);
  return out;
}

// Copies the type's own token range out of the item instead of rebuilding it from the tree, so the
// type appears in the impls as it was written.
TokenStream type_tokens(const ParsedItem& item, TypeId ty) {
  return item.slice(item.type(ty).range);
}

// The local a pattern binds a field to: its own name, or `_0`, `_1`, ...
Token field_binding(const MemberUnraw& member) {
  // `fields_pat` and the argument list of a `fmt = path` arm both take their names from here. They
  // have to agree, since the pattern introduces the locals that the call then passes.
  if (member.is_named()) return call_site_ident(member.ident().to_local());
  return local_ident(positional_local(member.index()), member.span());
}

}  // namespace

// Two positional fields give `(_0, _1)`; named fields `a` and `b` give `{a, b}`. There is no `..`,
// so the list must hold the complete set of fields or Rust rejects the pattern.
TokenStream fields_pat(const Vec<ast::Field>& fields) {
  const Span call = Span::call_site();
  TokenStream inner;
  // Empty braces match a unit, an empty tuple and an empty braced shape alike in Rust, so the
  // shape need not be known when there is no first field to ask.
  if (fields.empty()) return group(Delimiter::Brace, call, inner);
  const bool named = fields.front().member.is_named();
  for (size_t i = 0; i < fields.size(); ++i) {
    const MemberUnraw& member = fields[i].member;
    // The first field picks the delimiter for the whole list; a mixed list would produce a pattern
    // that is not valid Rust.
    VX_CHECK(member.is_named() == named, "named and positional fields in one list");
    if (i != 0) inner.push_punct(',', Spacing::Alone, call);
    inner.push(field_binding(member));
  }
  return group(named ? Delimiter::Brace : Delimiter::Parenthesis, call, inner);
}

// The braced form also works for tuple shapes, as in `E {0: source,}`, so positional fields need
// no separate path. A Rust struct literal must name each field exactly once, so the fields passed
// here have to be distinct and together make up the whole struct or variant.
TokenStream from_initializer(const ast::Field& from_field, const ast::Field* backtrace_field,
                             const Token& source_var, const ast::Field* location_field) {
  const Span call = Span::call_site();
  const ParsedItem& item = *from_field.item;
  TokenStream some_source;
  // `push_from_impl` takes the parameter type through `unoptional_type`, so the value arrives
  // without its `Option` and is wrapped again here. A field of type `Option<T>` gets `From<T>` and
  // the initializer `Some(source)`.
  if (type_is_option(item, from_field.ty)) {
    some_source =
        VX_QUOTE(call, "::core::option::Option::Some(#source_var)", {"source_var", source_var});
  } else {
    some_source.push(source_var);
  }
  TokenStream backtrace_init;
  if (backtrace_field != nullptr) {
    const TokenStream backtrace_member = member_tokens(backtrace_field->member);
    if (type_is_option(*backtrace_field->item, backtrace_field->ty)) {
      backtrace_init =
          VX_QUOTE(call,
                   "#backtrace_member: "
                   "::core::option::Option::Some(::vexor::__private::Backtrace::capture()),",
                   {"backtrace_member", backtrace_member});
    } else {
      // Going through `From` accepts a plain `Backtrace`, by the identity conversion, as well as
      // wrappers that convert from their content, such as `Arc<Backtrace>`.
      backtrace_init =
          VX_QUOTE(call,
                   "#backtrace_member: "
                   "::core::convert::From::from(::vexor::__private::Backtrace::capture()),",
                   {"backtrace_member", backtrace_member});
    }
  }
  // Spanned at `#[location]`, where a field of another type is reported.
  TokenStream location_init;
  // The field passed must carry `#[location]`, because its attribute is dereferenced for the span.
  // `Location::caller()` gives the user's line only when the enclosing `from` is
  // `#[track_caller]`, which `push_from_impl` adds under the same condition.
  if (location_field != nullptr) {
    location_init = VX_QUOTE(location_field->attrs.location->span,
                             "#location_member: ::core::panic::Location::caller(),",
                             {"location_member", member_tokens(location_field->member)});
  }
  // Each optional initializer brings its own trailing comma, so an absent one expands to nothing
  // and leaves no stray comma behind.
  return VX_QUOTE(call, "{#from_member: #some_source, #backtrace_init #location_init}",
                  {"from_member", member_tokens(from_field.member)}, {"some_source", some_source},
                  {"backtrace_init", backtrace_init}, {"location_init", location_init});
}

// Looks at the last path segment, after unwrapping any grouping around the type. `Option<T>` and
// `std::option::Option<T>` both give `T`, while an alias for an `Option` gives kNoType because
// names are not resolved. The expanders use this answer to decide on unwrapping, so bounds, bodies
// and conversions treat a field the same way.
TypeId type_parameter_of_option(const ParsedItem& item, TypeId ty) {
  const Type& type = item.type(item.ungroup(ty));
  if (type.kind != TypeKind::Path || type.path.segments.empty()) return kNoType;
  const PathSegment& last = type.path.segments.back();
  // By text, unresolved: any path ending in a one-argument `Option` counts.
  if (!item.tok(last.ident).is_ident("Option")) return kNoType;
  if (last.args_kind != PathArgsKind::AngleBracketed || last.args.size() != 1) return kNoType;
  const GenericArgument& arg = last.args.front();
  // A lifetime or const argument does not make an optional type, even when it is the single
  // argument.
  return arg.kind == GenericArgKind::Type ? arg.ty : kNoType;
}

bool type_is_option(const ParsedItem& item, TypeId ty) {
  return type_parameter_of_option(item, ty) != kNoType;
}

// Removes one layer: `Option<Option<T>>` becomes `Option<T>`, and a type that is not an `Option`
// comes back unchanged.
TokenStream unoptional_type(const ParsedItem& item, TypeId ty) {
  const TypeId inner = type_parameter_of_option(item, ty);
  return type_tokens(item, inner != kNoType ? inner : ty);
}

// ---- Struct and enum expansion ----

namespace {

// Lifetime and const parameters do not count: `E<'a, const N: usize>` answers false, while `E<'a,
// T>` answers true.
bool has_type_param(const Generics& generics) {
  for (const GenericParam& p : generics.params) {
    if (p.kind == GenericParamKind::Type) return true;
  }
  return false;
}

// `Self: Debug + Display`, which the error trait requires of every
// instantiation; added after the field predicates.
void insert_self_bounds(const Generics& generics, InferredBounds& bounds) {
  // Without a type parameter the bounds would tell Rust nothing new, as it checks the supertraits
  // of `Error` at the impl itself.
  if (!has_type_param(generics)) return;
  TokenStream self_ty;
  self_ty.push_ident("Self", Span::call_site());
  bounds.insert(self_ty, Trait::Debug);
  bounds.insert(self_ty, Trait::Display);
}

// The display attribute's required bounds, for the fields whose types
// mention a type parameter. `bounds` is in ascending order.
void insert_display_bounds(const ParsedItem& item, const Vec<ast::Field>& fields,
                           const Vec<FieldBound>& bounds, InferredBounds& out) {
  for (const FieldBound& b : bounds) {
    // Guards the index on the next line. The transparent cases pass a fixed field 0 and so rely on
    // there being at least one field.
    VX_CHECK(b.field < fields.size(), "a required bound names a field that does not exist");
    const ast::Field& field = fields[b.field];
    // With fields `(String, T)` and `Display` required of both, only `T: Display` is added. The
    // `String` needs no predicate, because Rust can check a concrete type by itself.
    if (field.mentions_type_param) out.insert(type_tokens(item, field.ty), b.trait);
  }
}

TokenStream display_tokens(const Display& display) {
  TokenStream out;
  display.to_tokens(out);
  return out;
}

// Offers the struct's or variant's own backtrace; `backtrace` is the place
// that holds it (`&self.trace`, or a pattern binding).
TokenStream self_provide_struct(const ast::Field& backtrace_field) {
  const Span call = Span::call_site();
  const TokenStream backtrace_member = member_tokens(backtrace_field.member);
  if (type_is_option(*backtrace_field.item, backtrace_field.ty)) {
    // An `Option` has to be opened first, since the request is for a `Backtrace` and not for an
    // `Option` of one. A field holding `None` offers nothing.
    return VX_QUOTE(call,
                    "if let ::core::option::Option::Some(backtrace) = &self.#backtrace_member {"
                    "  request.provide_ref::<::vexor::__private::Backtrace>(backtrace);"
                    "}",
                    {"backtrace_member", backtrace_member});
  }
  // Naming the type in `provide_ref::<...>` fixes the parameter as `&Backtrace`, so a reference to
  // a smart pointer such as `Arc<Backtrace>` can coerce to it. Left to inference, the pointer's
  // own type would be offered instead.
  return VX_QUOTE(call,
                  "request.provide_ref::<::vexor::__private::Backtrace>(&self.#backtrace_member);",
                  {"backtrace_member", backtrace_member});
}

// Depends on the arm having bound the field under the name `backtrace`. As `match self` goes
// through a reference, that binding is itself a reference, so there is no `&` here as there is in
// the struct form.
TokenStream self_provide_variant(const ast::Field& backtrace_field) {
  const Span call = Span::call_site();
  if (type_is_option(*backtrace_field.item, backtrace_field.ty)) {
    return VX_QUOTE(call,
                    "if let ::core::option::Option::Some(backtrace) = backtrace {"
                    "  request.provide_ref::<::vexor::__private::Backtrace>(backtrace);"
                    "}");
  }
  return VX_QUOTE(call, "request.provide_ref::<::vexor::__private::Backtrace>(backtrace);");
}

// Forwards the request to a variant's source, bound as `source` by the
// arm's pattern; spanned at `span` but for that binding and `request`.
TokenStream source_provide_variant(const ast::Field& source_field, Span span) {
  const Span call = Span::call_site();
  // Written into the template, these two names would take `span`, and a Rust identifier resolves
  // with the hygiene of its span. They are made at the call site to match the arm's pattern and
  // the parameter declared by `provide_method_shell`.
  const Token source = ident("source", call);
  const Token request = ident("request", call);
  if (type_is_option(*source_field.item, source_field.ty)) {
    const Token inner = local_ident("source", span);
    return VX_QUOTE(span,
                    "if let ::core::option::Option::Some(#inner) = #source {"
                    "  #inner.vexor_provide(#request);"
                    "}",
                    {"inner", inner}, {"source", source}, {"request", request});
  }
  return VX_QUOTE(span, "#source.vexor_provide(#request);", {"source", source},
                  {"request", request});
}

// `#[allow(...)]` at the call site, then the impl spanned at the `#[from]`
// attribute, so that conversion errors point there. With a location field,
// `from` tracks its caller, so that `?` records the line of the `?`.
void push_from_impl(TokenStream& out, const ParsedItem& item, const SplitGenerics& split,
                    const Token& ty, const Optional<Token>& variant, const ast::Field& from_field,
                    const ast::Field* backtrace_field, const ast::Field* location_field) {
  // The attribute supplies the span for nearly the whole impl, so a field picked in some other way
  // cannot be handled here.
  VX_CHECK(from_field.attrs.from.has_value(), "a from field without #[from]");
  const Span from_span = from_field.attrs.from->span;
  // The conversion accepts the inner type of an optional field; `from_initializer` must make the
  // same decision in order to wrap the value again.
  const TokenStream from_ty = unoptional_type(item, from_field.ty);
  const Token source_var = local_ident("source", from_span);
  const TokenStream body =
      from_initializer(from_field, backtrace_field, source_var, location_field);
  TokenStream track_caller;
  // Without the attribute, `Location::caller()` would report a position inside the generated
  // `from` instead of the place that called it.
  if (location_field != nullptr) track_caller = VX_QUOTE(from_span, "#[track_caller]");
  // What the struct literal names: `E`, or `E::Variant`.
  TokenStream path;
  path.push(ty);
  if (variant) VX_QUOTE_INTO(path, from_span, "::#variant", {"variant", *variant});
  // Takes the type's own where clause as it is. Bounds inferred for `Error` and `Display` do not
  // apply here, so the conversion asks no more of a type parameter than the declaration does.
  const TokenStream inner = VX_QUOTE(
      from_span,
      "#[automatically_derived]"
      " impl #impl_params ::core::convert::From<#from_ty> for #ty #type_args #where_clause {"
      "  #track_caller fn from(#source_var: #from_ty) -> Self {"
      "    #path #body"
      "  }"
      "}",
      {"impl_params", split.impl_params}, {"from_ty", from_ty}, {"ty", ty},
      {"type_args", split.type_args}, {"where_clause", split.where_clause},
      {"track_caller", track_caller}, {"source_var", source_var}, {"path", path}, {"body", body});
  VX_QUOTE_INTO(out, Span::call_site(),
                "#[allow(deprecated, unused_qualifications, clippy::needless_lifetimes)] #inner",
                {"inner", inner});
}

// The Error impl with its two methods (either may be absent), bounded by
// what the methods' fields need (`bounds`) and by the type's own generics.
TokenStream error_impl(const Generics& generics, const SplitGenerics& split, const Token& ty,
                       InferredBounds& bounds, const Optional<TokenStream>& source_method,
                       const Optional<TokenStream>& provide_method) {
  // `bounds` must already hold the field predicates, so callers build the method bodies before
  // they come here. The object is the caller's and gains the `Self` predicates in this call.
  insert_self_bounds(generics, bounds);
  const TokenStream error_where_clause = bounds.augment_where_clause(split.where_clause);
  // An absent method expands to nothing, which leaves the trait's default in force; with both
  // absent the impl block is empty but is still emitted.
  return VX_QUOTE(Span::call_site(),
                  "#[allow(unused_qualifications)] #[automatically_derived]"
                  " impl #impl_params ::vexor::__private::Error for #ty #type_args"
                  " #error_where_clause {"
                  "  #source_method #provide_method"
                  "}",
                  {"impl_params", split.impl_params}, {"ty", ty}, {"type_args", split.type_args},
                  {"error_where_clause", error_where_clause}, {"source_method", source_method},
                  {"provide_method", provide_method});
}

// The bodies call `.as_dyn_error()`, which resolves only while its trait is in scope. Importing it
// `as _` does that without adding a name that could collide with the user's.
TokenStream source_method_shell(const TokenStream& body) {
  return VX_QUOTE(Span::call_site(),
                  "fn source(&self) -> ::core::option::Option<&(dyn ::vexor::__private::Error + "
                  "'static)> {"
                  "  use ::vexor::__private::AsDynError as _;"
                  "  #body"
                  "}",
                  {"body", body});
}

// Rust rejects a method lifetime that shadows one of the impl's, so the lifetime is made fresh for
// this item. The parameter name `request` is a contract with the bodies, which refer to it by that
// name.
TokenStream provide_method_shell(const ParsedItem& item, const TokenStream& body) {
  return VX_QUOTE(Span::call_site(),
                  "fn provide< #request_lt>(& #request_lt self, request: &mut "
                  "::core::error::Request< #request_lt>) {"
                  "  #body"
                  "}",
                  {"request_lt", fresh_lifetime(item, "_request")}, {"body", body});
}

}  // namespace

// Bodies come first, then the impls are appended in the order `Error`, `Display`, `From`. A struct
// that is neither transparent nor has a display attribute gets no `Display` here; because `Error`
// requires one, it then has to be implemented elsewhere.
TokenStream impl_struct(ast::Struct input, const DeriveOptions& options) {
  const ParsedItem& item = *input.item;
  const Span call = Span::call_site();
  const Token ty = call_site_ident(input.ident);
  const SplitGenerics split = split_for_impl(item);
  InferredBounds error_inferred_bounds;

  // The source: a transparent struct's is its field's own source.
  Optional<TokenStream> source_body;
  if (input.attrs.transparent) {
    VX_CHECK(input.fields.size() == 1, "a transparent struct without exactly one field");
    const ast::Field& only = input.fields.front();
    // `Error` alone is enough here, because the field itself is not handed out, just whatever its
    // own `source` returns. A source field in the branch below is returned as `dyn Error +
    // 'static` and therefore needs `'static` as well.
    if (only.mentions_type_param) {
      error_inferred_bounds.insert(type_tokens(item, only.ty),
                                   VX_QUOTE(call, "::vexor::__private::Error"));
    }
    const Span span = input.attrs.transparent->span;
    source_body =
        VX_QUOTE(span, "::vexor::__private::Error::source(#self.#only_member.as_dyn_error())",
                 {"self", local_ident("self", span)}, {"only_member", member_tokens(only.member)});
  } else if (const ast::Field* source = ast::source_field(input.fields)) {
    if (source->mentions_type_param) {
      // The bound goes on the unwrapped type: a field `Option<T>` yields `T: Error + 'static`, as
      // it is the `T` that becomes the returned error.
      error_inferred_bounds.insert(unoptional_type(item, source->ty),
                                   VX_QUOTE(call, "::vexor::__private::Error + 'static"));
    }
    Optional<TokenStream> asref;
    // The `?` leaves the generated `source` with `None` when the field is empty. For an optional
    // field `cause` the body becomes `Some(self.cause.as_ref()?.as_dyn_error())`.
    if (type_is_option(item, source->ty)) asref = VX_QUOTE(source->member.span(), ".as_ref()?");
    const Span span = ast::source_span(*source);
    const TokenStream dyn_error = VX_QUOTE(
        span, "#self.#source_member #asref.as_dyn_error()", {"self", local_ident("self", span)},
        {"source_member", member_tokens(source->member)}, {"asref", asref});
    source_body =
        VX_QUOTE(call, "::core::option::Option::Some(#dyn_error)", {"dyn_error", dyn_error});
  }
  Optional<TokenStream> source_method;
  if (source_body) source_method = source_method_shell(*source_body);

  // The backtrace: the source is asked first, then the struct's own is
  // offered unless the source field is the backtrace field.
  Optional<TokenStream> provide_method;
  // A source by itself does not lead to a `provide` method. Without a backtrace field, or with
  // `options.provide` off, the trait's default stays in place.
  const ast::Field* backtrace = options.provide ? ast::backtrace_field(input.fields) : nullptr;
  if (backtrace) {
    TokenStream body;
    // A `Request` keeps the first value it is given, so asking the source before offering the
    // struct's own field lets the innermost backtrace win. Swapping the two would hide the
    // source's backtrace behind this one.
    if (const ast::Field* source = ast::source_field(input.fields)) {
      const Span member_span = source->member.span();
      const TokenStream source_member = member_tokens(source->member);
      // Made at the call site to match the parameter in `provide_method_shell`, although the code
      // around it is spanned at the source field.
      const Token request = ident("request", call);
      const Token self = local_ident("self", member_span);
      TokenStream source_provide;
      if (type_is_option(item, source->ty)) {
        source_provide =
            VX_QUOTE(member_span,
                     "if let ::core::option::Option::Some(#source) = &#self.#source_member {"
                     "  #source.vexor_provide(#request);"
                     "}",
                     {"source", local_ident("source", member_span)}, {"self", self},
                     {"source_member", source_member}, {"request", request});
      } else {
        source_provide =
            VX_QUOTE(member_span, "#self.#source_member.vexor_provide(#request);", {"self", self},
                     {"source_member", source_member}, {"request", request});
      }
      Optional<TokenStream> self_provide;
      if (!(source->member == backtrace->member)) self_provide = self_provide_struct(*backtrace);
      // `vexor_provide` is a trait method, so the import has to come before the calls in the same
      // body.
      body =
          VX_QUOTE(call, "use ::vexor::__private::VexorProvide as _; #source_provide #self_provide",
                   {"source_provide", source_provide}, {"self_provide", self_provide});
    } else {
      body = self_provide_struct(*backtrace);
    }
    provide_method = provide_method_shell(item, body);
  }

  // The impls in order, each written where it ends up.
  TokenStream out =
      error_impl(*input.generics, split, ty, error_inferred_bounds, source_method, provide_method);

  // Display: forwarded for a transparent struct, else from the attribute.
  Optional<TokenStream> display_body;
  Vec<FieldBound> display_implied_bounds;
  if (input.attrs.transparent) {
    // Added without looking at the type; `insert_display_bounds` drops it again if the field
    // mentions no type parameter.
    display_implied_bounds.push_back(FieldBound{.field = 0, .trait = Trait::Display});
    display_body = VX_QUOTE(call, "::core::fmt::Display::fmt(&self.#only_member, #formatter)",
                            {"only_member", member_tokens(input.fields.front().member)},
                            {"formatter", formatter_ident()});
  } else if (input.attrs.display) {
    const Display& display = *input.attrs.display;
    display_implied_bounds = display.required_bounds;
    // Destructuring `self`, a reference, makes each field a local reference that the format
    // arguments can name. All fields are bound even when the message uses few of them, hence the
    // allowance for unused variables.
    display_body =
        VX_QUOTE(call,
                 "#use_as_display"
                 " #[allow(unused_variables, deprecated)] let Self #pat = self;"
                 " #display",
                 {"use_as_display", use_as_display(display.needs_display_adapter)},
                 {"pat", fields_pat(input.fields)}, {"display", display_tokens(display)});
  }
  if (display_body) {
    // Kept apart from `error_inferred_bounds`, so printing a generic error does not demand the
    // `Error + 'static` that its `source` method needs.
    InferredBounds display_inferred_bounds;
    insert_display_bounds(item, input.fields, display_implied_bounds, display_inferred_bounds);
    const TokenStream display_where_clause =
        display_inferred_bounds.augment_where_clause(split.where_clause);
    VX_QUOTE_INTO(
        out, call,
        "#[allow(unused_qualifications)] #[automatically_derived]"
        " impl #impl_params ::core::fmt::Display for #ty #type_args #display_where_clause {"
        "  #[allow(clippy::used_underscore_binding)]"
        "  fn fmt(&self, #formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {"
        "    #display_body"
        "  }"
        "}",
        {"impl_params", split.impl_params}, {"ty", ty}, {"type_args", split.type_args},
        {"display_where_clause", display_where_clause}, {"formatter", formatter_ident()},
        {"display_body", display_body});
  }

  if (const ast::Field* from = ast::from_field(input.fields)) {
    // With no variant given, the struct literal names the type alone. The backtrace passed on must
    // not be the `#[from]` field itself, or the literal would initialize that field twice.
    push_from_impl(out, item, split, ty, nullopt, *from,
                   ast::distinct_backtrace_field(input.fields), ast::location_field(input.fields));
  }
  return out;
}

namespace {

// One arm per variant of `fn source`.
TokenStream enum_source_arms(const ast::Enum& input, const Token& ty,
                             InferredBounds& error_inferred_bounds) {
  const ParsedItem& item = *input.item;
  const Span call = Span::call_site();
  TokenStream arms;
  // Each variant adds exactly one arm, which keeps the generated match exhaustive without a
  // wildcard. Transparent is tested first, so such a variant reports its field's source and not
  // the field.
  for (const ast::Variant& v : input.variants) {
    if (v.attrs.transparent) {
      VX_CHECK(v.fields.size() == 1, "a transparent variant without exactly one field");
      const ast::Field& only = v.fields.front();
      if (only.mentions_type_param) {
        error_inferred_bounds.insert(type_tokens(item, only.ty),
                                     VX_QUOTE(call, "::vexor::__private::Error"));
      }
      const Span span = v.attrs.transparent->span;
      const TokenStream transparent_source =
          VX_QUOTE(span, "::vexor::__private::Error::source(#transparent.as_dyn_error())",
                   {"transparent", local_ident("transparent", span)});
      // The pattern needs no `..` because the check above guarantees a single field. `{0:
      // transparent}` is valid for a tuple variant, so one template serves both shapes.
      VX_QUOTE_INTO(arms, call, "#ty::#variant {#member: transparent} => #transparent_source,",
                    {"ty", ty}, {"variant", v.ident}, {"member", member_tokens(only.member)},
                    {"transparent_source", transparent_source});
    } else if (const ast::Field* source = ast::source_field(v.fields)) {
      if (source->mentions_type_param) {
        error_inferred_bounds.insert(unoptional_type(item, source->ty),
                                     VX_QUOTE(call, "::vexor::__private::Error + 'static"));
      }
      Optional<TokenStream> asref;
      // For `Io(#[source] Option<T>)` the arm reads `E::Io {0: source, ..} =>
      // Some(source.as_ref()?.as_dyn_error())`; an empty field makes the whole method return
      // `None`.
      if (type_is_option(item, source->ty)) asref = VX_QUOTE(source->member.span(), ".as_ref()?");
      // Quoted separately so that the method call carries the source's span while the binding
      // `source` stays at the call site with the pattern that introduces it. An unmet `Error`
      // bound is then reported at the field.
      const TokenStream as_dyn_error = VX_QUOTE(ast::source_span(*source), ".as_dyn_error()");
      VX_QUOTE_INTO(arms, call,
                    "#ty::#variant {#source_member: source, ..} =>"
                    " ::core::option::Option::Some(source #asref #as_dyn_error),",
                    {"ty", ty}, {"variant", v.ident},
                    {"source_member", member_tokens(source->member)}, {"asref", asref},
                    {"as_dyn_error", as_dyn_error});
    } else {
      // `{..}` matches unit, tuple and braced variants alike.
      VX_QUOTE_INTO(arms, call, "#ty::#variant {..} => ::core::option::Option::None,", {"ty", ty},
                    {"variant", v.ident});
    }
  }
  return arms;
}

// One arm per variant of `fn provide`.
TokenStream enum_provide_arms(const ast::Enum& input, const Token& ty) {
  const Span call = Span::call_site();
  TokenStream arms;
  for (const ast::Variant& v : input.variants) {
    const ast::Field* backtrace = ast::backtrace_field(v.fields);
    const ast::Field* source = ast::source_field(v.fields);
    // The source goes first for the same reason as in `impl_struct`: the request keeps the first
    // backtrace offered. The last condition matters because binding one field under two names
    // would not be a valid pattern.
    if (backtrace && source && backtrace->attrs.backtrace == nullptr &&
        !(backtrace->member == source->member)) {
      // A backtrace field known by its type beside a source: ask the
      // source, then offer the variant's own.
      VX_QUOTE_INTO(arms, call,
                    "#ty::#variant {#backtrace_member: backtrace, #source_member: source, ..} => {"
                    "  use ::vexor::__private::VexorProvide as _;"
                    "  #source_provide"
                    "  #self_provide"
                    "}",
                    {"ty", ty}, {"variant", v.ident},
                    {"backtrace_member", member_tokens(backtrace->member)},
                    {"source_member", member_tokens(source->member)},
                    {"source_provide", source_provide_variant(*source, source->member.span())},
                    {"self_provide", self_provide_variant(*backtrace)});
    } else if (backtrace && source && backtrace->member == source->member) {
      // One field is both: only the source is asked.
      VX_QUOTE_INTO(arms, call,
                    "#ty::#variant {#backtrace_member: source, ..} => {"
                    "  use ::vexor::__private::VexorProvide as _;"
                    "  #source_provide"
                    "}",
                    {"ty", ty}, {"variant", v.ident},
                    {"backtrace_member", member_tokens(backtrace->member)},
                    {"source_provide", source_provide_variant(*source, backtrace->member.span())});
    } else if (backtrace) {
      // Reached with no source, and also when a field marked `#[backtrace]` stands beside a
      // separate source. In `V { source: A, #[backtrace] trace: B }` the arm offers `trace` and
      // does not ask `source`.
      VX_QUOTE_INTO(
          arms, call, "#ty::#variant {#backtrace_member: backtrace, ..} => { #self_provide }",
          {"ty", ty}, {"variant", v.ident}, {"backtrace_member", member_tokens(backtrace->member)},
          {"self_provide", self_provide_variant(*backtrace)});
    } else {
      // A variant without a backtrace field still needs its arm for the match to be exhaustive,
      // even if it has a source.
      VX_QUOTE_INTO(arms, call, "#ty::#variant {..} => {}", {"ty", ty}, {"variant", v.ident});
    }
  }
  return arms;
}

// Appends the Display impl to `out`.
void push_enum_display_impl(TokenStream& out, const ast::Enum& input, const Token& ty,
                            const SplitGenerics& split) {
  const ParsedItem& item = *input.item;
  const Span call = Span::call_site();
  InferredBounds display_inferred_bounds;
  // The adapter import is written once, above the match, so a single variant that needs it is
  // enough to turn it on for the whole impl.
  bool needs_display_adapter = false;
  for (const ast::Variant& v : input.variants) {
    if (v.attrs.display && v.attrs.display->needs_display_adapter) needs_display_adapter = true;
  }
  Optional<TokenStream> void_deref;
  // Rust accepts a match with no arms on a value of an empty enum but not on a reference to one,
  // so `self` has to be dereferenced when there are no variants.
  if (input.variants.empty()) void_deref = VX_QUOTE(call, "*");

  TokenStream arms;
  for (const ast::Variant& v : input.variants) {
    TokenStream display;
    Vec<FieldBound> required_bounds;
    bool wrap = false;
    if (v.attrs.display) {
      display = display_tokens(*v.attrs.display);
      required_bounds = v.attrs.display->required_bounds;
      // The recursion-warning item needs a block to stand in.
      wrap = v.attrs.display->recursive_self_display;
    } else if (v.attrs.fmt) {
      TokenStream args;
      // Fields are passed in declaration order, with the formatter last. Since each argument
      // carries its own comma, fields `a` and `b` give `path(a, b, formatter)` and a unit variant
      // gives `path(formatter)`. No bounds are inferred for this call; whatever the function
      // requires of a type parameter must be in the type's own where clause.
      for (const ast::Field& f : v.fields) {
        args.push(field_binding(f.member));
        args.push_punct(',', Spacing::Alone, call);
      }
      display = VX_QUOTE(call, "#fmt_path(#args #formatter)", {"fmt_path", v.attrs.fmt->path},
                         {"args", args}, {"formatter", formatter_ident()});
    } else {
      // The remaining case has to be transparent, and `front()` below needs its one field.
      VX_CHECK(v.attrs.transparent && v.fields.size() == 1,
               "a variant with no display, no fmt and not transparent with one field");
      display = VX_QUOTE(call, "::core::fmt::Display::fmt(#binding, #formatter)",
                         {"binding", field_binding(v.fields.front().member)},
                         {"formatter", formatter_ident()});
      required_bounds.push_back(FieldBound{.field = 0, .trait = Trait::Display});
    }
    // Variants share a single set of bounds, as the impl has one where clause: if one variant
    // prints a `T`, the whole enum requires `T: Display`. That is why the clause is built after
    // the loop.
    insert_display_bounds(item, v.fields, required_bounds, display_inferred_bounds);
    if (wrap) display = group(Delimiter::Brace, call, display);
    VX_QUOTE_INTO(arms, call, "#ty::#variant #pat => #display,", {"ty", ty}, {"variant", v.ident},
                  {"pat", fields_pat(v.fields)}, {"display", display});
  }

  const TokenStream display_where_clause =
      display_inferred_bounds.augment_where_clause(split.where_clause);
  VX_QUOTE_INTO(out, call,
                "#[allow(unused_qualifications)] #[automatically_derived]"
                " impl #impl_params ::core::fmt::Display for #ty #type_args #display_where_clause {"
                "  fn fmt(&self, #formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {"
                "    #use_as_display"
                "    #[allow(unused_variables, deprecated, clippy::used_underscore_binding)]"
                "    match #void_deref self {"
                "      #display_arms"
                "    }"
                "  }"
                "}",
                {"impl_params", split.impl_params}, {"ty", ty}, {"type_args", split.type_args},
                {"display_where_clause", display_where_clause}, {"formatter", formatter_ident()},
                {"use_as_display", use_as_display(needs_display_adapter)},
                {"void_deref", void_deref}, {"display_arms", arms});
}

}  // namespace

TokenStream impl_enum(ast::Enum input, const DeriveOptions& options) {
  const ParsedItem& item = *input.item;
  const Span call = Span::call_site();
  const Token ty = call_site_ident(input.ident);
  const SplitGenerics split = split_for_impl(item);
  InferredBounds error_inferred_bounds;

  Optional<TokenStream> source_method;
  if (ast::has_source(input)) {
    // Also fills `error_inferred_bounds`, so it has to run before `error_impl` reads them.
    const TokenStream source_arms = enum_source_arms(input, ty, error_inferred_bounds);
    source_method = source_method_shell(VX_QUOTE(
        call, "#[allow(deprecated)] match self { #source_arms }", {"source_arms", source_arms}));
  }

  Optional<TokenStream> provide_method;
  // One variant with a backtrace is enough to emit the method; the others then get arms that do
  // nothing.
  if (options.provide && ast::has_backtrace(input)) {
    provide_method = provide_method_shell(
        item, VX_QUOTE(call, "#[allow(deprecated)] match self { #provide_arms }",
                       {"provide_arms", enum_provide_arms(input, ty)}));
  }

  // The impls in order, each written where it ends up.
  TokenStream out =
      error_impl(*input.generics, split, ty, error_inferred_bounds, source_method, provide_method);
  if (ast::has_display(input)) push_enum_display_impl(out, input, ty, split);
  // Each `#[from]` field yields its own impl, keyed by the field's type without its `Option`. Two
  // variants converting from the same type would give conflicting `From` impls, which Rust
  // rejects.
  for (const ast::Variant& v : input.variants) {
    if (const ast::Field* from = ast::from_field(v.fields)) {
      push_from_impl(out, item, split, ty, v.ident, *from, ast::distinct_backtrace_field(v.fields),
                     ast::location_field(v.fields));
    }
  }
  return out;
}

}  // namespace vexor
