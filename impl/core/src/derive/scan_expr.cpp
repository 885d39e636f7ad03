#include "derive/scan_expr.h"

#include "common/check.h"
#include "common/str.h"
#include "common/vec.h"
#include "syntax/parse.h"

namespace vexor {

namespace scan_detail {

// What a rule tests at the parse position. A test that does not match
// consumes nothing.
enum class Input : uint8_t {
  Word,             // the identifier `text`, keywords included, never raw
  Symbol,           // the punctuation `text`, joint but for its last char
  TakeTree,         // any one token tree
  TakeBinaryOp,     // a binary or compound-assignment operator
  TakeBraces,       // a brace group
  TakeGroup,        // a group with any delimiter, invisible ones included
  TakeName,         // an identifier that is not a reserved word
  TakeLifetime,     // `'` joint to an identifier
  TakeLiteral,      // a literal, `true`, `false`, or `-` and a number
  TakeInnerBraces,  // a brace group, only while a head awaits its block
  NeedPath,         // an expression path (with attributes and qself), or fail
  NeedTurbofish,    // `::<...>` when `::` is next, or fail
  NeedType,         // a type without `+` bounds, or fail
  PeekExprStart,    // a token that can begin an expression; consumes nothing
  Always,           // consumes nothing
  AtArgumentEnd,    // the end of the input or a `,`; consumes nothing
};

enum class Action : uint8_t {
  Goto,    // to `target`
  Nest,    // one more pending head; `target` is INIT
  Unnest,  // a head's block is done; `target` is POSTFIX
  Done,    // the end of the expression, if no head is pending
};

struct Rule {
  Input input;
  Str text;  // Word, Symbol
  Action action;
  Table target;
};

using I = Input;
using A = Action;
using T = Table;

// The tables, each rule in order: the first rule that matches wins (so
// `..=` comes before `..`, and `..` before `.`). Their sizes are deduced
// from the rules, so that each static_assert checks that none is missing.

// The start of an expression or of an operand.
// One rule per line, like the other tables.
// clang-format off
constexpr Rule INIT[] = {
    {I::TakeGroup, {}, A::Goto, T::POSTFIX},
    {I::Word, "async", A::Goto, T::ASYNC},
    {I::Word, "break", A::Goto, T::BREAK_LABEL},
    {I::Word, "const", A::Goto, T::CONST},
    {I::Word, "continue", A::Goto, T::CONTINUE},
    {I::Word, "for", A::Goto, T::FOR},
    {I::Word, "if", A::Nest, T::INIT},
    {I::Word, "let", A::Goto, T::PATTERN},
    {I::Word, "loop", A::Goto, T::BLOCK},
    {I::Word, "match", A::Nest, T::INIT},
    {I::Word, "move", A::Goto, T::CLOSURE},
    {I::Word, "return", A::Goto, T::RETURN},
    {I::Word, "static", A::Goto, T::CLOSURE},
    {I::Word, "unsafe", A::Goto, T::BLOCK},
    {I::Word, "while", A::Nest, T::INIT},
    {I::Word, "yield", A::Goto, T::RETURN},
    {I::Word, "_", A::Goto, T::POSTFIX},
    {I::Symbol, "!", A::Goto, T::INIT},
    {I::Symbol, "#", A::Goto, T::ATTRIBUTE},
    {I::Symbol, "&", A::Goto, T::REFERENCE},
    {I::Symbol, "*", A::Goto, T::INIT},
    {I::Symbol, "-", A::Goto, T::INIT},
    {I::Symbol, "..=", A::Goto, T::INIT},
    {I::Symbol, "..", A::Goto, T::RANGE},
    {I::Symbol, "|", A::Goto, T::CLOSURE_ARGS},
    {I::TakeLifetime, {}, A::Goto, T::LABEL},
    {I::TakeLiteral, {}, A::Goto, T::POSTFIX},
    {I::NeedPath, {}, A::Goto, T::PATH},
};
// clang-format on
static_assert(count_of(INIT) == 28);

// After a complete operand.
constexpr Rule POSTFIX[] = {
    {I::Word, "as", A::Goto, T::CAST},       {I::Symbol, "..=", A::Goto, T::INIT},
    {I::Symbol, "..", A::Goto, T::RANGE},    {I::Symbol, ".", A::Goto, T::DOT},
    {I::Symbol, "?", A::Goto, T::POSTFIX},   {I::TakeBinaryOp, {}, A::Goto, T::INIT},
    {I::Symbol, "=", A::Goto, T::INIT},      {I::TakeInnerBraces, {}, A::Goto, T::IF_THEN},
    {I::TakeGroup, {}, A::Goto, T::POSTFIX}, {I::AtArgumentEnd, {}, A::Done, T::INIT},
};
static_assert(count_of(POSTFIX) == 10);

// After `as`.
constexpr Rule CAST[] = {
    {I::NeedType, {}, A::Goto, T::POSTFIX},
};
static_assert(count_of(CAST) == 1);

// After `..`: the end of the range may be left out.
constexpr Rule RANGE[] = {
    {I::Symbol, "..=", A::Goto, T::INIT},     {I::Symbol, "..", A::Goto, T::RANGE},
    {I::Symbol, ".", A::Goto, T::DOT},        {I::TakeInnerBraces, {}, A::Goto, T::IF_THEN},
    {I::AtArgumentEnd, {}, A::Done, T::INIT}, {I::Always, {}, A::Goto, T::INIT},
};
static_assert(count_of(RANGE) == 6);

// After `.`.
constexpr Rule DOT[] = {
    {I::Word, "await", A::Goto, T::POSTFIX},
    {I::TakeName, {}, A::Goto, T::METHOD},
    {I::TakeLiteral, {}, A::Goto, T::POSTFIX},
};
static_assert(count_of(DOT) == 3);

// After `.name`.
constexpr Rule METHOD[] = {
    {I::NeedTurbofish, {}, A::Goto, T::POSTFIX},
};
static_assert(count_of(METHOD) == 1);

// After the block of an `if`, `match`, `while` or `for` head.
constexpr Rule IF_THEN[] = {
    {I::Word, "else", A::Goto, T::IF_ELSE},
    {I::Always, {}, A::Unnest, T::POSTFIX},
};
static_assert(count_of(IF_THEN) == 2);

// After `else`.
constexpr Rule IF_ELSE[] = {
    {I::Word, "if", A::Goto, T::INIT},
    {I::TakeBraces, {}, A::Unnest, T::POSTFIX},
};
static_assert(count_of(IF_ELSE) == 2);

// After `async`.
constexpr Rule ASYNC[] = {
    {I::Word, "move", A::Goto, T::ASYNC},
    {I::Symbol, "|", A::Goto, T::CLOSURE_ARGS},
    {I::TakeBraces, {}, A::Goto, T::POSTFIX},
};
static_assert(count_of(ASYNC) == 3);

// Inside a closure's parameter list.
constexpr Rule CLOSURE_ARGS[] = {
    {I::Symbol, "|", A::Goto, T::CLOSURE_RET},
    {I::TakeTree, {}, A::Goto, T::CLOSURE_ARGS},
};
static_assert(count_of(CLOSURE_ARGS) == 2);

// After a closure's parameter list.
constexpr Rule CLOSURE_RET[] = {
    {I::Symbol, "->", A::Goto, T::CLOSURE_TYPE},
    {I::Always, {}, A::Goto, T::INIT},
};
static_assert(count_of(CLOSURE_RET) == 2);

// After a closure's `->`: a body with a return type must be a block.
constexpr Rule CLOSURE_TYPE[] = {
    {I::NeedType, {}, A::Goto, T::BLOCK},
};
static_assert(count_of(CLOSURE_TYPE) == 1);

// A block is required.
constexpr Rule BLOCK[] = {
    {I::TakeBraces, {}, A::Goto, T::POSTFIX},
};
static_assert(count_of(BLOCK) == 1);

// After `break`.
constexpr Rule BREAK_LABEL[] = {
    {I::TakeLifetime, {}, A::Goto, T::BREAK_VALUE},
    {I::Always, {}, A::Goto, T::BREAK_VALUE},
};
static_assert(count_of(BREAK_LABEL) == 2);

// After `break` and its optional label: the value may be left out.
constexpr Rule BREAK_VALUE[] = {
    {I::TakeInnerBraces, {}, A::Goto, T::IF_THEN},
    {I::PeekExprStart, {}, A::Goto, T::INIT},
    {I::Always, {}, A::Goto, T::POSTFIX},
};
static_assert(count_of(BREAK_VALUE) == 3);

// After `const`.
constexpr Rule CONST[] = {
    {I::Symbol, "|", A::Goto, T::CLOSURE_ARGS},
    {I::TakeBraces, {}, A::Goto, T::POSTFIX},
};
static_assert(count_of(CONST) == 2);

// After `continue`.
constexpr Rule CONTINUE[] = {
    {I::TakeLifetime, {}, A::Goto, T::POSTFIX},
    {I::Always, {}, A::Goto, T::POSTFIX},
};
static_assert(count_of(CONTINUE) == 2);

// After `for`: a closure's binder list or a loop's pattern.
constexpr Rule FOR[] = {
    {I::Symbol, "<", A::Goto, T::CLOSURE},
    {I::Always, {}, A::Goto, T::PATTERN},
};
static_assert(count_of(FOR) == 2);

// Closure qualifiers, and the lifetimes of a `for<...>` binder list.
constexpr Rule CLOSURE[] = {
    {I::Word, "async", A::Goto, T::CLOSURE},    {I::Word, "move", A::Goto, T::CLOSURE},
    {I::Symbol, ",", A::Goto, T::CLOSURE},      {I::Symbol, ">", A::Goto, T::CLOSURE},
    {I::Symbol, "|", A::Goto, T::CLOSURE_ARGS}, {I::TakeLifetime, {}, A::Goto, T::CLOSURE},
};
static_assert(count_of(CLOSURE) == 6);

// A pattern after `let` or `for`.
constexpr Rule PATTERN[] = {
    {I::TakeGroup, {}, A::Goto, T::PATTERN}, {I::Word, "box", A::Goto, T::PATTERN},
    {I::Word, "in", A::Nest, T::INIT},       {I::Word, "mut", A::Goto, T::PATTERN},
    {I::Word, "ref", A::Goto, T::PATTERN},   {I::Word, "_", A::Goto, T::PATTERN},
    {I::Symbol, "!", A::Goto, T::PATTERN},   {I::Symbol, "&", A::Goto, T::PATTERN},
    {I::Symbol, "..=", A::Goto, T::PATTERN}, {I::Symbol, "..", A::Goto, T::PATTERN},
    {I::Symbol, "=", A::Goto, T::INIT},      {I::Symbol, "@", A::Goto, T::PATTERN},
    {I::Symbol, "|", A::Goto, T::PATTERN},   {I::TakeLiteral, {}, A::Goto, T::PATTERN},
    {I::NeedPath, {}, A::Goto, T::PATTERN},
};
static_assert(count_of(PATTERN) == 15);

// After `return` or `yield`: the value may be left out.
constexpr Rule RETURN[] = {
    {I::PeekExprStart, {}, A::Goto, T::INIT},
    {I::Always, {}, A::Goto, T::POSTFIX},
};
static_assert(count_of(RETURN) == 2);

// After `#`.
constexpr Rule ATTRIBUTE[] = {
    {I::TakeGroup, {}, A::Goto, T::INIT},
};
static_assert(count_of(ATTRIBUTE) == 1);

// After `&`.
constexpr Rule REFERENCE[] = {
    {I::Word, "mut", A::Goto, T::INIT},
    {I::Word, "raw", A::Goto, T::RAW},
    {I::Always, {}, A::Goto, T::INIT},
};
static_assert(count_of(REFERENCE) == 3);

// After `&raw`: without `const` or `mut`, `raw` was a variable.
constexpr Rule RAW[] = {
    {I::Word, "const", A::Goto, T::INIT},
    {I::Word, "mut", A::Goto, T::INIT},
    {I::Always, {}, A::Goto, T::POSTFIX},
};
static_assert(count_of(RAW) == 3);

// After a lifetime at the start of an operand: a loop's label.
constexpr Rule LABEL[] = {
    {I::Symbol, ":", A::Goto, T::INIT},
};
static_assert(count_of(LABEL) == 1);

// After an expression path: a macro call, a struct literal or an operand.
constexpr Rule PATH[] = {
    {I::Symbol, "!=", A::Goto, T::INIT},
    {I::Symbol, "!", A::Goto, T::INIT},
    {I::TakeInnerBraces, {}, A::Goto, T::IF_THEN},
    {I::Always, {}, A::Goto, T::POSTFIX},
};
static_assert(count_of(PATH) == 4);

struct TableInfo {
  const Rule* rules;
  size_t size;
  const char* name;
};

template <size_t N>
constexpr TableInfo info(const Rule (&rules)[N], const char* name) {
  return TableInfo{rules, N, name};
}

// Indexed by Table.
constexpr TableInfo kTables[] = {
    info(INIT, "INIT"),
    info(POSTFIX, "POSTFIX"),
    info(CAST, "CAST"),
    info(RANGE, "RANGE"),
    info(DOT, "DOT"),
    info(METHOD, "METHOD"),
    info(IF_THEN, "IF_THEN"),
    info(IF_ELSE, "IF_ELSE"),
    info(ASYNC, "ASYNC"),
    info(CLOSURE_ARGS, "CLOSURE_ARGS"),
    info(CLOSURE_RET, "CLOSURE_RET"),
    info(CLOSURE_TYPE, "CLOSURE_TYPE"),
    info(BLOCK, "BLOCK"),
    info(BREAK_LABEL, "BREAK_LABEL"),
    info(BREAK_VALUE, "BREAK_VALUE"),
    info(CONST, "CONST"),
    info(CONTINUE, "CONTINUE"),
    info(FOR, "FOR"),
    info(CLOSURE, "CLOSURE"),
    info(PATTERN, "PATTERN"),
    info(RETURN, "RETURN"),
    info(ATTRIBUTE, "ATTRIBUTE"),
    info(REFERENCE, "REFERENCE"),
    info(RAW, "RAW"),
    info(LABEL, "LABEL"),
    info(PATH, "PATH"),
};
static_assert(count_of(kTables) == kTableCount);

constexpr const TableInfo& table(Table t) { return kTables[static_cast<size_t>(t)]; }

static_assert(table(T::INIT).rules == INIT && table(T::PATH).rules == PATH,
              "kTables must follow the order of Table");

// The scanner loop relies on these: Nest and Unnest name the table they go
// to, and the engine follows `target` for every action but Done.
constexpr bool targets_consistent() {
  for (const TableInfo& t : kTables) {
    for (size_t i = 0; i < t.size; ++i) {
      const Rule& r = t.rules[i];
      if (r.action == A::Nest && r.target != T::INIT) return false;
      if (r.action == A::Unnest && r.target != T::POSTFIX) return false;
      const bool texted = r.input == I::Word || r.input == I::Symbol;
      if (texted == r.text.empty()) return false;
      if (r.input == I::Symbol && r.text.size() > 3) return false;
    }
  }
  return true;
}
static_assert(targets_consistent(), "malformed scanner rule");

// Inputs that can match without consuming a token. Every other input
// consumes at least one token when it matches (NeedPath takes a path
// segment, NeedType a type), so the scan ends in time linear in the input
// as long as the rules with these inputs form no cycle.
constexpr bool may_idle(Input in) {
  return in == I::Always || in == I::PeekExprStart || in == I::AtArgumentEnd ||
         in == I::NeedTurbofish;
}

// Whether following idle rules from `t` can come back to a table on the
// current path (`on_path`), by depth-first search; `done` marks tables
// already known to lead into no cycle.
constexpr bool idle_cycle_from(Table t, bool (&on_path)[kTableCount], bool (&done)[kTableCount]) {
  const size_t ti = static_cast<size_t>(t);
  if (done[ti]) return false;
  if (on_path[ti]) return true;
  on_path[ti] = true;
  const TableInfo& rules = kTables[ti];
  for (size_t i = 0; i < rules.size; ++i) {
    const Rule& r = rules.rules[i];
    if (!may_idle(r.input) || r.action == A::Done) continue;
    if (idle_cycle_from(r.target, on_path, done)) return true;
  }
  on_path[ti] = false;
  done[ti] = true;
  return false;
}

constexpr bool no_idle_cycle() {
  bool on_path[kTableCount] = {};
  bool done[kTableCount] = {};
  for (size_t t = 0; t < kTableCount; ++t) {
    if (idle_cycle_from(static_cast<Table>(t), on_path, done)) return false;
  }
  return true;
}
static_assert(no_idle_cycle(), "scanner rules that consume nothing must not form a cycle");

// TakeName refuses exactly the words the parser refuses as identifiers.
bool is_not_name(Str text) { return is_keyword(text); }

// Tried in this order, so that the longest operator wins.
constexpr Str kBinaryOps[] = {
    "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|=", "<<=", ">>=", "&&", "||", "<<", ">>",
    "==", "<=", "!=", ">=", "+",  "-",  "*",  "/",  "%",   "^",   "&",  "|",  "<",  ">",
};
static_assert(count_of(kBinaryOps) == 28);

bool punct(Cursor c, Str op) {
  Cursor after;
  return c.punct(op, after);
}

// A lifetime: `'` joint to an identifier.
bool lifetime(Cursor c, Cursor& after) {
  const Cursor at = c.ignore_none();
  return at.lifetime(after) && at.token().spacing == Spacing::Joint;
}

// Past any empty groups without delimiters, which stand for nothing.
Cursor skip_empty_invisible(Cursor c) {
  while (!c.eof() && c.token().is_open(Delimiter::None) && c.token().group_len == 1) c = c.skip();
  return c;
}

bool peek_expr_start(Cursor c) {
  Cursor after;
  if (c.any_ident() != nullptr) return true;
  if (Peek::group(Delimiter::Parenthesis).match(c) || Peek::group(Delimiter::Bracket).match(c) ||
      Peek::group(Delimiter::Brace).match(c)) {
    return true;
  }
  if (c.literal(after) || lifetime(c, after)) return true;
  if (punct(c, "!")) return !punct(c, "!=");
  if (punct(c, "-")) return !punct(c, "-=") && !punct(c, "->");
  if (punct(c, "*")) return !punct(c, "*=");
  if (punct(c, "|")) return !punct(c, "|=");
  if (punct(c, "&")) return !punct(c, "&=");
  if (punct(c, "<")) return !punct(c, "<=") && !punct(c, "<<=");
  return punct(c, "..") || punct(c, "::") || punct(c, "#");
}

// The parse a Need input asks for, on `in` itself. The parsed syntax is
// not kept: `arena` is only scratch space for the parser.
Status need(Input input, ParseStream& in, Vec<Type>& arena) {
  Status status = ok_status();
  switch (input) {
    case I::NeedPath: {
      Result<Vec<Attribute>> attrs = parse_outer_attributes(in);
      if (!attrs.ok()) return std::move(attrs).error();
      Result<QualifiedPath> path = parse_qualified_path(in, arena, PathStyle::Expr);
      if (!path.ok()) status = std::move(path).error();
      break;
    }
    case I::NeedTurbofish:
      if (in.peek(Peek::punct("::"))) {
        Result<GenericArgs> args = parse_generic_args(in, arena);
        if (!args.ok()) status = std::move(args).error();
      }
      break;
    case I::NeedType: {
      Result<TypeId> type = parse_type(in, arena, /*allow_plus=*/false);
      if (!type.ok()) status = std::move(type).error();
      break;
    }
    default:
      VX_CHECK(false, "not a Need input");
  }
  arena.clear();
  return status;
}

// Whether `rule`'s input matches at `in`; if so `in` moves past what it
// consumes. A Need input whose parse fails gives the parser's error.
Result<bool> matches(const Rule& rule, ParseStream& in, uint32_t depth, Vec<Type>& arena) {
  const Cursor c = in.cursor();
  Cursor after;
  switch (rule.input) {
    case I::Word: {
      const Token* t = c.any_ident();
      if (t == nullptr || t->raw || t->text() != rule.text) return false;
      after = c.ignore_none().next_leaf();
      break;
    }
    case I::Symbol:
      if (!c.punct(rule.text, after)) return false;
      break;
    case I::TakeTree: {
      if (in.is_empty()) return false;
      after = skip_empty_invisible(c).skip();
      break;
    }
    case I::TakeBinaryOp: {
      bool found = false;
      for (Str op : kBinaryOps) {
        if (c.punct(op, after)) {
          found = true;
          break;
        }
      }
      if (!found) return false;
      break;
    }
    case I::TakeInnerBraces:
      if (depth == 0) return false;
      [[fallthrough]];
    case I::TakeBraces: {
      Cursor inside;
      if (!c.group(Delimiter::Brace, inside, after)) return false;
      break;
    }
    case I::TakeGroup: {
      const Cursor at = skip_empty_invisible(c);
      if (at.eof() || at.token().kind != TokenKind::Open) return false;
      after = at.skip();
      break;
    }
    case I::TakeName: {
      const Token* t = c.any_ident();
      if (t == nullptr || (!t->raw && is_not_name(t->text()))) return false;
      after = c.ignore_none().next_leaf();
      break;
    }
    case I::TakeLifetime:
      if (!lifetime(c, after)) return false;
      break;
    case I::TakeLiteral:
      if (!c.literal(after)) return false;
      break;
    case I::NeedPath:
    case I::NeedTurbofish:
    case I::NeedType: {
      Status parsed = need(rule.input, in, arena);
      if (!parsed.ok()) return std::move(parsed).error();
      return true;
    }
    case I::PeekExprStart:
      return peek_expr_start(c);
    case I::Always:
      return true;
    case I::AtArgumentEnd:
      return in.is_empty() || in.peek(Peek::punct(","));
  }
  in.set_cursor(after);
  return true;
}

size_t table_size(Table t) { return table(t).size; }
const char* table_name(Table t) { return table(t).name; }

Status scan_expr(ParseStream& input, ScanObserver* observer) {
  constexpr Str kUnsupported = "unsupported expression";
  Vec<Type> arena;
  Table current = T::INIT;
  // Heads (`if`, `match`, `while`, a `for` loop's iterator) whose block has
  // not been reached yet.
  uint32_t depth = 0;
  // Rules applied since a token was last consumed. The rules that consume
  // nothing form no cycle, so this stays below the number of tables.
  size_t idle = 0;
  for (;;) {
    const TableInfo& rules = table(current);
    const Token* before = input.cursor().raw();
    size_t i = 0;
    for (; i < rules.size; ++i) {
      Result<bool> m = matches(rules.rules[i], input, depth, arena);
      if (!m.ok()) return std::move(m).error();
      if (*m) break;
    }
    if (i == rules.size) return input.error(kUnsupported);
    if (observer != nullptr) observer->on_rule(current, i);

    idle = input.cursor().raw() == before ? idle + 1 : 0;
    VX_CHECK(idle <= kTableCount, "expression scanner cycles without consuming input");

    const Rule& rule = rules.rules[i];
    switch (rule.action) {
      case A::Goto:
        break;
      case A::Nest:
        ++depth;
        break;
      case A::Unnest:
        VX_CHECK(depth > 0, "expression scanner leaves a head it never entered");
        --depth;
        break;
      case A::Done:
        if (depth == 0) return ok_status();
        return input.error(kUnsupported);
    }
    current = rule.target;
  }
}

}  // namespace scan_detail

Status scan_expr(ParseStream& input) { return scan_detail::scan_expr(input, nullptr); }

}  // namespace vexor
