#include "quote/quote.h"

#include <string>

#include "common/check.h"
#include "lex/lex.h"

namespace vexor {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// The value of a plain string literal as written in a template.
std::string unescape_string(std::string_view text) {
  VX_CHECK(text.size() >= 2 && text.front() == '"' && text.back() == '"',
           "template literal is neither a plain string nor an unsuffixed integer");
  std::string value;
  const std::string_view body = text.substr(1, text.size() - 2);
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      value += body[i];
      continue;
    }
    VX_CHECK(i + 1 < body.size(), "template string ends in a backslash");
    const char e = body[++i];
    switch (e) {
      case 'n':
        value += '\n';
        break;
      case 't':
        value += '\t';
        break;
      case 'r':
        value += '\r';
        break;
      case '0':
        value += '\0';
        break;
      case '\\':
        value += '\\';
        break;
      case '"':
        value += '"';
        break;
      case '\'':
        value += '\'';
        break;
      case 'x': {
        VX_CHECK(i + 2 < body.size() && hex_digit(body[i + 1]) >= 0 && hex_digit(body[i + 2]) >= 0,
                 "bad \\x escape in a template string");
        value += static_cast<char>(hex_digit(body[i + 1]) * 16 + hex_digit(body[i + 2]));
        i += 2;
        break;
      }
      case 'u': {
        VX_CHECK(i + 1 < body.size() && body[i + 1] == '{', "bad \\u escape in a template string");
        uint32_t cp = 0;
        size_t j = i + 2;
        for (; j < body.size() && body[j] != '}'; ++j) {
          if (body[j] == '_') continue;
          const int d = hex_digit(body[j]);
          VX_CHECK(d >= 0 && cp <= 0x10ffff, "bad \\u escape in a template string");
          cp = cp * 16 + static_cast<uint32_t>(d);
        }
        VX_CHECK(j < body.size() && cp <= 0x10ffff, "bad \\u escape in a template string");
        append_utf8(cp, value);
        i = j;
        break;
      }
      default:
        VX_CHECK(false, "unsupported escape in a template string");
    }
  }
  return value;
}

// The decimal digits of an unsuffixed integer literal, or nullopt.
std::optional<std::string> integer_digits(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c == '_') continue;
    if (c < '0' || c > '9') return std::nullopt;
    digits += c;
  }
  if (digits.empty()) return std::nullopt;
  const size_t nonzero = digits.find_first_not_of('0');
  return nonzero == std::string::npos ? std::string("0") : digits.substr(nonzero);
}

}  // namespace

QuoteArg::QuoteArg(std::string_view name, const Token& token)
    : name_(name), begin_(&token), end_(&token + 1) {
  VX_CHECK(token.kind != TokenKind::Open && token.kind != TokenKind::Close,
           "a single-token quote argument must be a leaf token");
}

Template::Template(std::string_view text) {
  Lexed lexed = lex(text);
  VX_CHECK(!lexed.error, "template does not lex: " + std::string(text));
  const std::vector<Token>& in = lexed.tokens.tokens();
  tokens_.reserve(in.size());
  slots_.reserve(in.size());
  // Group lengths shrink by one for every `#name` inside a group, so the
  // stream is rebuilt with a stack of open indices.
  std::vector<size_t> open;
  for (size_t i = 0; i < in.size(); ++i) {
    const Token& t = in[i];
    if (t.is_punct('#') && i + 1 < in.size() && in[i + 1].kind == TokenKind::Ident &&
        !in[i + 1].raw) {
      Token piece = in[i + 1];
      uint16_t slot = kNoSlot;
      for (size_t n = 0; n < names_.size(); ++n) {
        if (names_[n] == piece.text) slot = static_cast<uint16_t>(n);
      }
      if (slot == kNoSlot) {
        VX_CHECK(names_.size() < kNoSlot, "too many pieces in one template");
        slot = static_cast<uint16_t>(names_.size());
        names_.push_back(piece.text);
      }
      tokens_.push_back(std::move(piece));
      slots_.push_back(slot);
      ++i;
      continue;
    }
    Token copy = t;
    if (t.kind == TokenKind::Open) {
      open.push_back(tokens_.size());
    } else if (t.kind == TokenKind::Close) {
      VX_CHECK(!open.empty(), "unbalanced template");
      tokens_[open.back()].group_len = static_cast<uint32_t>(tokens_.size() - open.back());
      open.pop_back();
    } else if (t.kind == TokenKind::Literal) {
      if (std::optional<std::string> digits = integer_digits(t.text)) {
        copy.lit_kind = LiteralKind::Int;
        copy.text = std::move(*digits);
      } else {
        copy.lit_kind = LiteralKind::Str;
        copy.text = unescape_string(t.text);
      }
      copy.lit_handle = 0;
    }
    tokens_.push_back(std::move(copy));
    slots_.push_back(kNoSlot);
  }
  VX_CHECK(open.empty(), "unbalanced template");
}

void Template::expand_into(TokenStream& out, Span span, std::span<const QuoteArg> args) const {
  // Resolve each slot to its argument once.
  std::vector<const QuoteArg*> by_slot(names_.size(), nullptr);
  for (const QuoteArg& arg : args) {
    bool found = false;
    for (size_t n = 0; n < names_.size(); ++n) {
      if (names_[n] != arg.name()) continue;
      VX_CHECK(by_slot[n] == nullptr, "quote argument given twice: " + names_[n]);
      by_slot[n] = &arg;
      found = true;
    }
    VX_CHECK(found, "quote argument not used by the template: " + std::string(arg.name()));
  }
  for (size_t n = 0; n < names_.size(); ++n) {
    VX_CHECK(by_slot[n] != nullptr, "quote argument missing: " + names_[n]);
  }

  std::vector<size_t> open;
  for (size_t i = 0; i < tokens_.size(); ++i) {
    const Token& t = tokens_[i];
    if (slots_[i] != kNoSlot) {
      const QuoteArg& arg = *by_slot[slots_[i]];
      out.append(arg.begin(), arg.end());
      continue;
    }
    switch (t.kind) {
      case TokenKind::Open:
        open.push_back(out.open_group(t.delim, span));
        break;
      case TokenKind::Close:
        out.close_group(open.back());
        open.pop_back();
        break;
      default: {
        Token copy = t;
        copy.span = span;
        out.push(copy);
        break;
      }
    }
  }
}

Token ident(std::string_view name, Span span, bool raw) {
  Token t;
  t.kind = TokenKind::Ident;
  t.text.assign(name);
  t.raw = raw;
  t.span = span;
  return t;
}

Token punct(char ch, Span span, Spacing spacing) {
  Token t;
  t.kind = TokenKind::Punct;
  t.ch = ch;
  t.spacing = spacing;
  t.span = span;
  return t;
}

void push_group(TokenStream& out, Delimiter delim, Span span, const TokenStream& inner) {
  const size_t open = out.open_group(delim, span);
  out.append(inner);
  out.close_group(open);
}

TokenStream group(Delimiter delim, Span span, const TokenStream& inner) {
  TokenStream out;
  push_group(out, delim, span, inner);
  return out;
}

}  // namespace vexor
