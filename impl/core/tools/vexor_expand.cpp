// vexor-expand: shows what #[derive(Error)] generates for the items of a
// Rust source file, and runs the parser over real code.
//
//   vexor-expand [--rustfmt] [--all-items] [--quiet] [--no-provide] FILE.rs
//
// Every struct, enum or union that derives `Error` (or every one, with
// --all-items) is expanded and printed; --quiet prints only a count on
// stdout. --no-provide expands as for a compiler without the generic member
// access API (or without the feature `provide`): no `provide` methods. Lex and parse errors go to
// stderr as FILE:LINE:COLUMN: error: ... Exit status: 0 when every item parsed, 1 after a lex or
// parse error (or an unreadable file), 2 on bad usage, 3 after an internal error.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/check.h"
#include "derive/lib.h"
#include "lex/lex.h"
#include "syntax/parse.h"

extern char** environ;

namespace vexor {
namespace {

struct Options {
  bool rustfmt = false;
  bool all_items = false;
  bool quiet = false;
  DeriveOptions derive;
  std::string file;
};

// An item found in the file: its first token (first outer attribute), its
// keyword, and the end of the level it lies in.
struct FoundItem {
  size_t begin = 0;
  size_t keyword = 0;
  size_t level_end = 0;
};

bool is_op(const Token& t, char c) { return t.kind == TokenKind::Punct && t.ch == c; }

// `struct` and `enum` are keywords; `union` only when an item follows:
// `union Name <`, `union Name {` or `union Name where`.
bool is_item_keyword(const Vec<Token>& tk, size_t i, size_t end) {
  const Token& t = tk[i];
  if (t.is_ident("struct") || t.is_ident("enum")) return true;
  if (!t.is_ident("union") || i + 2 >= end || tk[i + 1].kind != TokenKind::Ident) return false;
  const Token& next = tk[i + 2];
  return is_op(next, '<') || next.is_open(Delimiter::Brace) || next.is_ident("where");
}

// Whether the group whose siblings so far are `sibs` is a macro body:
// right after `name !` or `macro_rules ! name`. Its tokens are not items.
bool is_macro_body(const Vec<Token>& tk, const std::vector<size_t>& sibs) {
  const size_t n = sibs.size();
  auto at = [&](size_t back) -> const Token& { return tk[sibs[n - back]]; };
  if (n >= 2 && is_op(at(1), '!') && at(2).kind == TokenKind::Ident) return true;
  return n >= 3 && at(1).kind == TokenKind::Ident && is_op(at(2), '!') &&
         at(3).is_ident("macro_rules");
}

// Whether an outer attribute's bracket group is `derive(..., ...Error, ...)`
// with a path whose last segment is `Error`.
bool derives_error(const Vec<Token>& tk, size_t bracket) {
  const size_t end = bracket + tk[bracket].group_len;
  size_t i = bracket + 1;
  if (i + 1 >= end || !tk[i].is_ident("derive") || !tk[i + 1].is_open(Delimiter::Parenthesis)) {
    return false;
  }
  const size_t list_end = i + 1 + tk[i + 1].group_len;
  bool path_only = true;
  const Token* last = nullptr;
  for (i += 2; i <= list_end; ++i) {
    const Token& t = tk[i];
    if (i == list_end || is_op(t, ',')) {
      if (path_only && last != nullptr && last->kind == TokenKind::Ident && last->text == "Error") {
        return true;
      }
      path_only = true;
      last = nullptr;
      continue;
    }
    if (t.kind == TokenKind::Open) {
      path_only = false;
      i += t.group_len;
      continue;
    }
    if (t.kind != TokenKind::Ident && !is_op(t, ':')) path_only = false;
    last = &t;
  }
  return false;
}

// For a keyword at sibling position `p` of a level, the sibling position
// where the item starts (its outer attributes and visibility), or nullopt
// when the keyword is not at item position.
std::optional<size_t> item_start(const Vec<Token>& tk, const std::vector<size_t>& sibs,
                                 size_t p) {
  size_t q = p;
  if (q >= 2 && tk[sibs[q - 1]].is_open(Delimiter::Parenthesis) &&
      tk[sibs[q - 2]].is_ident("pub")) {
    q -= 2;
  } else if (q >= 1 && (tk[sibs[q - 1]].is_ident("pub") || tk[sibs[q - 1]].is_ident("crate"))) {
    q -= 1;
  }
  while (q >= 2 && tk[sibs[q - 1]].is_open(Delimiter::Bracket) && is_op(tk[sibs[q - 2]], '#')) {
    q -= 2;
  }
  if (q == 0) return q;
  const Token& prev = tk[sibs[q - 1]];
  if (is_op(prev, ';') || prev.is_open(Delimiter::Brace) || prev.is_open(Delimiter::Bracket)) {
    return q;
  }
  return std::nullopt;
}

// Every struct, enum and union item of the file, in source order, that
// derives Error (or all of them). Walks every group except macro bodies,
// one level at a time with an explicit work list, so nesting costs no stack.
std::vector<FoundItem> find_items(const TokenStream& stream, bool all_items) {
  const Vec<Token>& tk = stream.tokens();
  std::vector<FoundItem> found;
  std::vector<std::pair<size_t, size_t>> work{{0, tk.size()}};
  std::vector<size_t> sibs;  // start index of each token tree of the level so far
  while (!work.empty()) {
    const auto [begin, end] = work.back();
    work.pop_back();
    sibs.clear();
    for (size_t i = begin; i < end;) {
      const Token& t = tk[i];
      if (t.kind == TokenKind::Open) {
        if (!is_macro_body(tk, sibs)) work.emplace_back(i + 1, i + t.group_len);
        sibs.push_back(i);
        i += t.group_len + 1;
        continue;
      }
      if (t.kind == TokenKind::Ident && is_item_keyword(tk, i, end)) {
        if (std::optional<size_t> q = item_start(tk, sibs, sibs.size())) {
          bool wanted = all_items;
          for (size_t j = *q + 1; !wanted && j < sibs.size(); ++j) {
            wanted = tk[sibs[j]].is_open(Delimiter::Bracket) && is_op(tk[sibs[j - 1]], '#') &&
                     derives_error(tk, sibs[j]);
          }
          if (wanted) found.push_back({*q < sibs.size() ? sibs[*q] : i, i, end});
        }
      }
      sibs.push_back(i);
      ++i;
    }
  }
  std::sort(found.begin(), found.end(),
            [](const FoundItem& a, const FoundItem& b) { return a.begin < b.begin; });
  return found;
}

// Canonical text with line breaks after `;`, after attributes and around
// brace groups, indented by brace depth.
class Printer {
 public:
  std::string print(const TokenStream& stream) {
    const Vec<Token>& tk = stream.tokens();
    bool joint = false;
    bool first = true;  // right after an opening delimiter
    bool pending_break = false;
    for (size_t i = 0; i < tk.size(); ++i) {
      const Token& t = tk[i];
      if (pending_break) {
        pending_break = false;
        const bool glued = is_op(t, ',') || is_op(t, ';') || is_op(t, '.') || is_op(t, '?') ||
                           t.kind == TokenKind::Close || t.is_ident("else");
        if (!glued) newline();
      }
      if (t.kind == TokenKind::Close) {
        const Frame frame = stack_.back();
        stack_.pop_back();
        switch (t.delim) {
          case Delimiter::Parenthesis:
            write(")", false);
            break;
          case Delimiter::Bracket:
            write("]", false);
            break;
          case Delimiter::Brace:
            if (!first) {
              --indent_;
              newline();
            }
            write("}", false);
            break;
          case Delimiter::None:
            break;
        }
        if (in_block() && (t.delim == Delimiter::Brace || frame.attribute)) pending_break = true;
        first = false;
        joint = false;
        continue;
      }
      const bool space = !first && !joint;
      first = false;
      joint = false;
      switch (t.kind) {
        case TokenKind::Ident:
          write(t.raw ? "r#" + std::string(t.text) : std::string(t.text), space);
          break;
        case TokenKind::Punct:
          write(std::string(1, t.ch), space);
          joint = t.spacing == Spacing::Joint;
          if (!joint && in_block() && (t.ch == ';' || (t.ch == ',' && in_brace()))) newline();
          break;
        case TokenKind::Literal: {
          std::string text;
          print_literal(t, text);
          write(text, space);
          break;
        }
        case TokenKind::Open: {
          const bool attribute =
              t.delim == Delimiter::Bracket && i >= 1 &&
              (is_op(tk[i - 1], '#') || (i >= 2 && is_op(tk[i - 1], '!') && is_op(tk[i - 2], '#')));
          stack_.push_back(Frame{t.delim, attribute});
          switch (t.delim) {
            case Delimiter::Parenthesis:
              write("(", space);
              break;
            case Delimiter::Bracket:
              write("[", space);
              break;
            case Delimiter::Brace:
              write("{", space);
              if (t.group_len > 1) {
                ++indent_;
                newline();
              }
              break;
            case Delimiter::None:
              break;
          }
          first = true;
          break;
        }
        case TokenKind::Close:
          break;
      }
    }
    newline();
    return std::move(out_);
  }

 private:
  struct Frame {
    Delimiter delim;
    bool attribute;
  };

  // Directly inside braces or at top level, looking through None groups.
  bool in_block() const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (it->delim != Delimiter::None) return it->delim == Delimiter::Brace;
    }
    return true;
  }
  bool in_brace() const { return !stack_.empty() && in_block(); }

  void write(const std::string& text, bool space) {
    if (line_start_) {
      out_.append(static_cast<size_t>(indent_) * 4, ' ');
      line_start_ = false;
    } else if (space) {
      out_ += ' ';
    }
    out_ += text;
  }
  void newline() {
    if (line_start_) return;
    out_ += '\n';
    line_start_ = true;
  }

  std::string out_;
  std::vector<Frame> stack_;
  int indent_ = 0;
  bool line_start_ = true;
};

// `text` formatted by rustfmt, or nullopt when rustfmt is missing or fails.
// rustfmt is started directly (no shell) with pipes for stdin and stdout,
// which are served together so that neither side blocks on a full pipe.
std::optional<std::string> run_rustfmt(const std::string& text) {
  int to_child[2];
  int from_child[2];
  if (::pipe2(to_child, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
  char arg0[] = "rustfmt";
  char arg1[] = "--edition";
  char arg2[] = "2021";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "rustfmt", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  if (spawned != 0) {
    ::close(to_child[1]);
    ::close(from_child[0]);
    return std::nullopt;
  }

  std::string formatted;
  std::string_view pending = text;
  int in_fd = to_child[1];
  if (pending.empty()) {
    ::close(in_fd);
    in_fd = -1;
  }
  int out_fd = from_child[0];
  bool failed = false;
  while (out_fd >= 0) {
    pollfd fds[2];
    nfds_t count = 0;
    fds[count++] = pollfd{out_fd, POLLIN, 0};
    if (in_fd >= 0) fds[count++] = pollfd{in_fd, POLLOUT, 0};
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const size_t chunk = std::min<size_t>(pending.size(), 4096);
      const ssize_t n = ::write(in_fd, pending.data(), chunk);
      if (n > 0) pending.remove_prefix(static_cast<size_t>(n));
      if (n < 0 && errno != EINTR && errno != EAGAIN) failed = true;
      if (pending.empty() || failed) {
        ::close(in_fd);
        in_fd = -1;
      }
    }
    if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
      char buf[4096];
      const ssize_t n = ::read(out_fd, buf, sizeof buf);
      if (n > 0) {
        formatted.append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(out_fd);
        out_fd = -1;
      }
    }
  }
  if (in_fd >= 0) ::close(in_fd);
  if (out_fd >= 0) ::close(out_fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return formatted;
}

class Tool {
 public:
  Tool(const Options& options, std::string source)
      : options_(options), source_(std::move(source)) {}

  int run() {
    Lexed lexed = lex(source_);
    map_ = &lexed.map;
    if (lexed.error) {
      report("error", *lexed.error, std::nullopt);
      return finish(0);
    }
    const std::vector<FoundItem> items = find_items(lexed.tokens, options_.all_items);
    for (const FoundItem& item : items) expand(lexed.tokens, item);
    return finish(items.size());
  }

 private:
  void expand(const TokenStream& tokens, const FoundItem& item) {
    const Span fallback = tokens[item.keyword].span;
    try {
      Result<size_t> end = parse_derive_input_prefix(tokens, item.begin, item.level_end);
      if (!end.ok()) {
        report("error", end.error(), fallback);
        return;
      }
      TokenStream copy;
      copy.append(tokens.tokens().data() + item.begin, tokens.tokens().data() + *end);
      const TokenStream out = derive_error(std::move(copy), options_.derive);
      if (options_.quiet) return;
      const SourceMap::LineCol at = SourceMap::line_col(source_, map_->range(fallback).lo);
      const size_t name = item.keyword + 1;
      output_ += "// ";
      output_ += name < tokens.size() ? std::string_view(tokens[name].text) : std::string_view("?");
      output_ += ", line " + std::to_string(at.line) + "\n";
      output_ += Printer().print(out);
      output_ += '\n';
    } catch (const InternalError& e) {
      report("internal error", Diagnostic(fallback, e.what()), fallback);
      internal_ = true;
    }
  }

  // FILE:LINE:COLUMN: KIND: MESSAGE for every entry, at the entry's first
  // span (or `fallback` for a call-site span).
  void report(const char* kind, const Diagnostic& diag, std::optional<Span> fallback) {
    ++errors_;
    for (const Diagnostic::Entry& e : diag.entries()) {
      Span at = e.first;
      if (at.loc == 0 && fallback) at = *fallback;
      const SourceMap::LineCol lc = SourceMap::line_col(source_, map_->range(at).lo);
      std::cerr << options_.file << ':' << lc.line << ':' << lc.column << ": " << kind << ": "
                << e.message << '\n';
    }
  }

  int finish(size_t items) {
    if (options_.quiet) {
      std::cout << "items: " << items << ", errors: " << errors_ << '\n';
    } else if (!output_.empty()) {
      std::optional<std::string> formatted;
      if (options_.rustfmt) formatted = run_rustfmt(output_);
      std::cout << (formatted ? *formatted : output_);
    }
    std::cout.flush();
    if (internal_) return 3;
    return errors_ > 0 ? 1 : 0;
  }

  const Options& options_;
  std::string source_;
  const SourceMap* map_ = nullptr;
  std::string output_;
  size_t errors_ = 0;
  bool internal_ = false;
};

constexpr const char* kUsage =
    "usage: vexor-expand [--rustfmt] [--all-items] [--quiet] [--no-provide] FILE.rs\n";

}  // namespace
}  // namespace vexor

int main(int argc, char** argv) {
  using namespace vexor;
  // A formatter that exits early must not kill us through a broken pipe.
  std::signal(SIGPIPE, SIG_IGN);
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--rustfmt") {
      options.rustfmt = true;
    } else if (arg == "--all-items") {
      options.all_items = true;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--no-provide") {
      options.derive.provide = false;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg.starts_with("-") || !options.file.empty()) {
      std::cerr << kUsage;
      return 2;
    } else {
      options.file = arg;
    }
  }
  if (options.file.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  std::ifstream in(options.file, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    std::cerr << options.file << ": error: cannot read the file: " << std::strerror(errno) << '\n';
    return 1;
  }
  return Tool(options, std::move(text).str()).run();
}
