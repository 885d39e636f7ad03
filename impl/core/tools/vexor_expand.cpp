// vexor-expand: shows what #[derive(Error)] generates for the items of Rust
// source files, or (--check) reports the error types it rejects, without
// compiling anything. kHelp below documents every option.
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
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cfg.h"
#include "common/check.h"
#include "derive/expand.h"
#include "derive/fallback.h"
#include "lex/lex.h"
#include "report.h"
#include "syntax/parse.h"

#ifndef VEXOR_VERSION
#define VEXOR_VERSION "unknown"
#endif

extern char** environ;

namespace vexor {
namespace {

using tool::CfgSet;
using tool::TokenBuffer;
using tool::TokenSpan;

constexpr const char* kUsage = "usage: vexor-expand [OPTIONS] PATH...\n";

constexpr const char* kHelp =
    "usage: vexor-expand [OPTIONS] PATH...\n"
    "\n"
    "Shows what #[derive(Error)] generates for the error types in Rust source\n"
    "files, or, with --check, reports the ones it rejects, without compiling.\n"
    "A PATH is a file, or a directory searched recursively for *.rs files;\n"
    "files are read in sorted order.\n"
    "\n"
    "A type is expanded when one of its attributes derives a path ending in\n"
    "`Error`, directly or through #[cfg_attr(PREDICATE, derive(...))]. The\n"
    "derive sees the type as the compiler would under the configuration:\n"
    "cfg_attr whose predicate holds is replaced by its attributes, and\n"
    "variants, fields and types under a #[cfg] that does not hold are left out.\n"
    "\n"
    "Options:\n"
    "  --check        print no expansions: report every rejected type and every\n"
    "                 file or item that does not parse, then a summary line\n"
    "                 (files, items, rejected, parse errors) on stdout\n"
    "  --all-items    expand every struct, enum and union, as if each derived\n"
    "                 Error\n"
    "  --cfg SPEC     set the option SPEC (NAME or NAME=\"VALUE\") for cfg and\n"
    "                 cfg_attr predicates; repeatable. Without any --cfg every\n"
    "                 option counts as set, whatever its value (a build with\n"
    "                 every feature on), so not(...) of an option never holds;\n"
    "                 with --cfg, exactly the given options are set, as with\n"
    "                 rustc --cfg\n"
    "  --no-provide   expand as for a compiler without the generic member\n"
    "                 access API (or without the feature `provide`): no\n"
    "                 `provide` methods\n"
    "  --rustfmt      format the expansions with rustfmt (found on PATH); when\n"
    "                 it is missing or fails, says so and prints them unformatted\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the version and exit\n"
    "\n"
    "Messages go to stderr as rustc prints them: FILE:LINE:COLUMN: error:\n"
    "MESSAGE, then the source line with a caret underline.\n"
    "\n"
    "Exit status: 0 when every type was expanded; 1 when a type was rejected or\n"
    "a file could not be read, lexed or parsed; 2 on bad usage; 3 after an\n"
    "internal error of the derive.\n";

struct Options {
  bool check = false;
  bool all_items = false;
  bool rustfmt = false;
  DeriveOptions derive;
  CfgSet cfg;
  std::vector<std::string> paths;
};

// An item found in a file: its first token (first outer attribute), its
// keyword, the end of the level it lies in, and where a message about the
// whole derive points (the `Error` of its derive, else the keyword).
struct FoundItem {
  // These are indexes into the file's token buffer, not byte offsets. `begin` equals `keyword`
  // when the item has neither attributes nor visibility. `level_end` is where the enclosing group
  // closes, so it may lie far beyond the item itself.
  size_t begin = 0;
  size_t keyword = 0;
  size_t level_end = 0;
  size_t call_site = 0;
};

bool is_op(const Token& t, char c) { return t.kind == TokenKind::Punct && t.ch == c; }

// `struct` and `enum` are keywords; `union` only when an item follows:
// `union Name <`, `union Name {` or `union Name where`.
bool is_item_keyword(const TokenBuffer& tk, size_t i, size_t end) {
  const Token& t = tk[i];
  if (t.is_ident("struct") || t.is_ident("enum")) return true;
  // The bound on `i + 2` is checked first, so the lookahead stays inside the level; a `union`
  // among its last two tokens is taken for a plain name.
  if (!t.is_ident("union") || i + 2 >= end || tk[i + 1].kind != TokenKind::Ident) return false;
  const Token& next = tk[i + 2];
  return is_op(next, '<') || next.is_open(Delimiter::Brace) || next.is_ident("where");
}

// Whether the group whose siblings so far are `sibs` is a macro body:
// right after `name !` or `macro_rules ! name`. Its tokens are not items.
bool is_macro_body(const TokenBuffer& tk, const std::vector<size_t>& sibs) {
  const size_t n = sibs.size();
  // `at(1)` is the nearest sibling. The caller must check `n` first, since `n - back` would wrap
  // around. For `macro_rules ! m { ... }` the siblings are `macro_rules`, `!`, `m`: the first test
  // fails on `m` and the second one matches.
  auto at = [&](size_t back) -> const Token& { return tk[sibs[n - back]]; };
  if (n >= 2 && is_op(at(1), '!') && at(2).kind == TokenKind::Ident) return true;
  return n >= 3 && at(1).kind == TokenKind::Ident && is_op(at(2), '!') &&
         at(3).is_ident("macro_rules");
}

// Whether the bracket group at `i`, whose siblings so far are `sibs`, is an
// attribute's body: after `#` or `# !`. Its tokens are arguments, not items.
bool is_attribute_body(const TokenBuffer& tk, const std::vector<size_t>& sibs, size_t i) {
  const size_t n = sibs.size();
  if (!tk[i].is_open(Delimiter::Bracket) || n == 0) return false;
  if (is_op(tk[sibs[n - 1]], '#')) return true;
  return n >= 2 && is_op(tk[sibs[n - 1]], '!') && is_op(tk[sibs[n - 2]], '#');
}

// When the attribute contents [begin, end) are `derive(..., ...Error, ...)`
// with a path whose last segment is `Error`, that `Error` token.
const Token* derived_error(const Token* begin, const Token* end) {
  // An opening token's `group_len` is the distance to its closing token. In `derive(Debug, Error)`
  // the parenthesis is at 1 with a `group_len` of 4, so `begin + 2 + 4` is the end of the six
  // tokens; anything after the group makes the test fail.
  if (end - begin < 3 || !begin->is_ident("derive") || !begin[1].is_open(Delimiter::Parenthesis) ||
      begin + 2 + begin[1].group_len != end) {
    return nullptr;
  }
  const Token* list_end = begin + 1 + begin[1].group_len;
  bool path_only = true;
  const Token* last = nullptr;
  // The loop includes `list_end` so that the closing parenthesis ends the last path just as a
  // comma ends the others. In `derive(Debug, a::Error)` the comma discards `Debug`, and the end
  // finds `last` at `Error` with `path_only` still true.
  for (const Token* t = begin + 2; t <= list_end; ++t) {
    if (t == list_end || is_op(*t, ',')) {
      if (path_only && last != nullptr && last->kind == TokenKind::Ident &&
          last->text() == "Error") {
        return last;
      }
      path_only = true;
      last = nullptr;
      continue;
    }
    if (t->kind == TokenKind::Open) {
      path_only = false;
      // Lands on the group's closing token; the loop's own increment then steps past it, so commas
      // inside the group don't split the list.
      t += t->group_len;
      continue;
    }
    if (t->kind != TokenKind::Ident && !is_op(*t, ':')) path_only = false;
    last = t;
  }
  return nullptr;
}

// For a keyword at sibling position `p` of a level, the sibling position
// where the item starts (its outer attributes and visibility), or nullopt
// when the keyword is not at item position.
std::optional<size_t> item_start(const TokenBuffer& tk, const std::vector<size_t>& sibs, size_t p) {
  // Walks backwards from the keyword, visibility first and then attributes, the reverse of how
  // they are written. For `#[a] pub(crate) struct` the siblings are `#`, `[`, `pub`, `(` and `p`
  // is 4: visibility takes `q` to 2 and the attribute takes it to 0.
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
  // An item can follow a `;`, a brace group or a bracket group. The last case covers an inner
  // attribute: in `#![x] struct S;` the loop above stops at the `!`, which leaves the bracket
  // group as the previous sibling.
  if (is_op(prev, ';') || prev.is_open(Delimiter::Brace) || prev.is_open(Delimiter::Bracket)) {
    return q;
  }
  return std::nullopt;
}

// Every struct, enum and union item of the file, in source order, that
// derives Error under `cfg` (or all of them) and is not removed by a false
// #[cfg]. Walks every group except macro bodies and attributes' arguments,
// one level at a time with an explicit work list, so nesting costs no stack.
std::vector<FoundItem> find_items(const TokenStream& stream, bool all_items, const CfgSet& cfg) {
  const TokenBuffer& tk = stream.tokens();
  std::vector<FoundItem> found;
  // Each entry is the token range [begin, end) of one level without its delimiters. A level is
  // scanned to its end before the groups queued from it are taken up, so `sibs` can be shared as
  // long as it is cleared for each level.
  std::vector<std::pair<size_t, size_t>> work{{0, tk.size()}};
  std::vector<size_t> sibs;  // start index of each token tree of the level so far
  while (!work.empty()) {
    const auto [begin, end] = work.back();
    work.pop_back();
    sibs.clear();
    for (size_t i = begin; i < end;) {
      const Token& t = tk[i];
      if (t.kind == TokenKind::Open) {
        if (!is_macro_body(tk, sibs) && !is_attribute_body(tk, sibs, i)) {
          work.emplace_back(i + 1, i + t.group_len);
        }
        // The whole group counts as one sibling, recorded by its opening token, and the scan goes
        // on after its closing token. This is why the backward checks can step over a group as if
        // it were one token.
        sibs.push_back(i);
        i += t.group_len + 1;
        continue;
      }
      if (t.kind == TokenKind::Ident && is_item_keyword(tk, i, end)) {
        if (std::optional<size_t> q = item_start(tk, sibs, sibs.size())) {
          const Token* derive = nullptr;
          bool removed = false;
          // Starting at `*q + 1` keeps `j - 1` within the item's own siblings. All attributes are
          // looked at even after a derive is found, because a later `#[cfg]` can still remove the
          // item.
          for (size_t j = *q + 1; j < sibs.size(); ++j) {
            const Token& bracket = tk[sibs[j]];
            if (!bracket.is_open(Delimiter::Bracket) || !is_op(tk[sibs[j - 1]], '#')) continue;
            for (const TokenSpan& attr :
                 tool::configured_attrs(&bracket + 1, &bracket + bracket.group_len, cfg)) {
              removed = removed || tool::cfg_removes(attr.begin, attr.end, cfg);
              if (derive == nullptr) derive = derived_error(attr.begin, attr.end);
            }
          }
          if (!removed && (derive != nullptr || all_items)) {
            const size_t start = *q < sibs.size() ? sibs[*q] : i;
            // The subtraction needs `derive` to point into `tk` itself, so the spans from
            // `configured_attrs` have to refer to this buffer and not to a copy.
            const size_t call_site =
                derive != nullptr ? static_cast<size_t>(derive - tk.data()) : i;
            found.push_back({start, i, end, call_site});
          }
        }
      }
      sibs.push_back(i);
      ++i;
    }
  }
  // The work list visits inner levels after the rest of the outer one: in `mod a { struct X; }
  // struct Y;` the scan finds `Y` before `X`. Sorting by first token restores source order.
  std::sort(found.begin(), found.end(),
            [](const FoundItem& a, const FoundItem& b) { return a.begin < b.begin; });
  return found;
}

// Canonical text with line breaks after `;`, after attributes and around
// brace groups, indented by brace depth.
class Printer {
 public:
  // Use a Printer for one stream: the text is moved out at the end. `joint`, `first` and
  // `pending_break` carry what the previous token means for the next one's spacing, while `stack_`
  // tells which kind of group surrounds it.
  std::string print(const TokenStream& stream) {
    const TokenBuffer& tk = stream.tokens();
    bool joint = false;
    bool first = true;  // right after an opening delimiter
    bool pending_break = false;
    for (size_t i = 0; i < tk.size(); ++i) {
      const Token& t = tk[i];
      // After a closing brace or an attribute, the break waits for the next token, so that `}
      // else`, `},` and `}.` stay on one line.
      if (pending_break) {
        pending_break = false;
        const bool glued = is_op(t, ',') || is_op(t, ';') || is_op(t, '.') || is_op(t, '?') ||
                           t.kind == TokenKind::Close || t.is_ident("else");
        if (!glued) newline();
      }
      if (t.kind == TokenKind::Close) {
        // Relies on balanced delimiters: an opening token must have pushed this frame. It is
        // popped before `in_block()` is asked below, so that the answer is about the surrounding
        // group and not the one just closed.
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
            // `first` is still set here for an empty pair, which prints as `{}`. That is also the
            // case where `group_len` is 1 and the opening brace left `indent_` alone, so each
            // increase is matched by one decrease.
            if (!first) {
              --indent_;
              newline();
            }
            write("}", false);
            break;
          case Delimiter::None:
            break;
        }
        // An attribute inside parentheses or brackets, such as one on a function parameter, gets
        // no break and stays in line.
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
          write(t.raw ? "r#" + std::string(t.text()) : std::string(t.text()), space);
          break;
        case TokenKind::Punct:
          write(std::string(1, t.ch), space);
          // Joint punctuation suppresses the space before the next token, which keeps operators
          // such as `::` and `->` in one piece.
          joint = t.spacing == Spacing::Joint;
          // The `;` of `[u8; 4]` doesn't break the line, because the innermost group is a bracket.
          // Commas break directly inside braces but not at top level, where `in_block()` alone
          // would be true.
          if (!joint && in_block() && (t.ch == ';' || (t.ch == ',' && in_brace()))) newline();
          break;
        case TokenKind::Literal: {
          String text;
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
    // Indentation is written with the first text of a line, not with the line break, so a change
    // of `indent_` between the two still takes effect. At a line start the requested space is
    // dropped.
    if (line_start_) {
      out_.append(static_cast<size_t>(indent_) * 4, ' ');
      line_start_ = false;
    } else if (space) {
      out_ += ' ';
    }
    out_ += text;
  }
  void newline() {
    // Makes repeated calls harmless: several reasons to break at the same place give one line
    // break and no blank line.
    if (line_start_) return;
    out_ += '\n';
    line_start_ = true;
  }

  std::string out_;
  std::vector<Frame> stack_;
  int indent_ = 0;
  bool line_start_ = true;
};

// What running rustfmt gave: the formatted text, or why there is none.
struct Formatted {
  // Exactly one side is meaningful: when `text` is empty, `problem` says why. Formatted output of
  // zero length is still a value.
  std::optional<std::string> text;
  std::string problem;
};

// `text` formatted by rustfmt. rustfmt is started directly (no shell) with
// pipes for stdin and stdout, which are served together so that neither
// side blocks on a full pipe; its stderr is ours.
Formatted run_rustfmt(const std::string& text) {
  int to_child[2];
  int from_child[2];
  // O_CLOEXEC keeps the original pipe ends out of rustfmt, which gets just the duplicates made
  // below. If it inherited the write end of its own stdin, it would wait forever for the end of
  // input.
  if (::pipe2(to_child, O_CLOEXEC) != 0) return {std::nullopt, std::strerror(errno)};
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    // Saved first because the `close` calls may overwrite `errno`.
    const int error = errno;
    ::close(to_child[0]);
    ::close(to_child[1]);
    return {std::nullopt, std::strerror(error)};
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
  // `posix_spawnp` returns the error number instead of setting `errno`, so `spawned` is what the
  // messages below use.
  const int spawned = posix_spawnp(&pid, "rustfmt", &actions, nullptr, argv, environ);
  // The child's pipe ends are closed next in this process. While it still held `from_child[1]`,
  // reading from the other end would not report end of file and the loop below would not finish.
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  if (spawned != 0) {
    ::close(to_child[1]);
    ::close(from_child[0]);
    if (spawned == ENOENT) return {std::nullopt, "rustfmt was not found on PATH"};
    return {std::nullopt, std::string("rustfmt could not be started: ") + std::strerror(spawned)};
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
  // Runs until rustfmt closes its output, even if some input is still unsent. The output pipe is
  // in slot 0 on each pass, so a `count` of 2 means that slot 1 is the input pipe.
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
      // The descriptor is blocking, so the size matters: a ready pipe has room for 4096 bytes on
      // Linux, while a larger write could stall here as rustfmt stalls on output that nobody
      // reads.
      const size_t chunk = std::min<size_t>(pending.size(), 4096);
      const ssize_t n = ::write(in_fd, pending.data(), chunk);
      if (n > 0) pending.remove_prefix(static_cast<size_t>(n));
      // A reader that has gone away shows up here as EPIPE, because `main` ignores SIGPIPE. The
      // input is then closed, but reading goes on to the end so that the exit status can explain
      // what happened.
      if (n < 0 && errno != EINTR && errno != EAGAIN) failed = true;
      if (pending.empty() || failed) {
        ::close(in_fd);
        in_fd = -1;
      }
    }
    // A hangup can come without POLLIN. Reading then returns 0, which closes the descriptor and
    // ends the loop.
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
  // Must come before the wait: after a failed `poll` the pipe may still be open, and a rustfmt
  // waiting for more input would not exit.
  if (in_fd >= 0) ::close(in_fd);
  if (out_fd >= 0) ::close(out_fd);
  int status = 0;
  // Reaps the child on every path after a successful start, retrying when a signal interrupts the
  // wait.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // How rustfmt ended says more than a pipe it closed early.
  if (WIFSIGNALED(status)) {
    return {std::nullopt, "rustfmt was killed by signal " + std::to_string(WTERMSIG(status))};
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return {std::nullopt,
            "rustfmt failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")"};
  }
  if (failed) return {std::nullopt, "the pipe to rustfmt failed"};
  return {std::move(formatted), {}};
}

struct Counts {
  size_t files = 0;
  size_t items = 0;
  size_t rejected = 0;
  size_t parse_errors = 0;  // files that do not lex, items that do not parse
  size_t unreadable = 0;
  size_t internal = 0;
};

// One source file being read: its messages point into it.
struct SourceFile {
  std::string path;
  std::string text;
  SourceMap map;
};

class Tool {
 public:
  // Keeps a reference, so the options must outlive the Tool. Counts and output add up over all
  // paths, and `run` is meant to be called once.
  explicit Tool(const Options& options) : options_(options) {}

  int run() {
    for (const std::string& path : options_.paths) visit(path);
    return finish();
  }

 private:
  void visit(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A path that doesn't exist is not a directory either, so it goes on to `read_and_expand`,
    // which reports it. The `error_code` overloads keep filesystem errors from being thrown.
    if (!fs::is_directory(path, ec)) {
      read_and_expand(path);
      return;
    }
    std::vector<std::string> files;
    fs::recursive_directory_iterator it(path, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->path().extension() == ".rs" && it->is_regular_file(ec)) {
        files.push_back(it->path().string());
      }
    }
    // An error ends the walk and counts once as unreadable, but the files collected before it are
    // still read below.
    if (ec) {
      std::cerr << path << ": error: cannot read the directory: " << ec.message() << '\n';
      ++counts_.unreadable;
    }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) read_and_expand(file);
  }

  void read_and_expand(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    // An empty file is not an error: inserting nothing sets the fail bit on `text`, while `in`
    // stays good.
    if (!in || in.bad()) {
      std::cerr << path << ": error: cannot read the file: " << std::strerror(errno) << '\n';
      ++counts_.unreadable;
      return;
    }
    ++counts_.files;
    SourceFile file{path, std::move(text).str(), {}};
    Lexed lexed = lex(file.text);
    file.map = std::move(lexed.map);
    // Without tokens there is nothing to search, so the file adds one parse error and no items,
    // though it is already counted in `files`.
    if (lexed.error) {
      report(file, *lexed.error, Span::call_site());
      ++counts_.parse_errors;
      return;
    }
    for (const FoundItem& item : find_items(lexed.tokens, options_.all_items, options_.cfg)) {
      ++counts_.items;
      expand(file, lexed.tokens, item);
    }
  }

  void expand(const SourceFile& file, const TokenStream& tokens, const FoundItem& item) {
    const Span call_site = tokens[item.call_site].span;
    try {
      // The item's end isn't known yet, so the original tokens are first parsed just to find it.
      // `configure_item` then gets exactly the item's tokens, and its result is parsed again as
      // what the derive sees. Either parse can fail, and both failures count as parse errors.
      Result<size_t> end = parse_derive_input_prefix(tokens, item.begin, item.level_end);
      if (!end.ok()) {
        report(file, end.error(), call_site);
        ++counts_.parse_errors;
        return;
      }
      const Token* first = tokens.tokens().data();
      Result<ParsedItem> parsed =
          parse_derive_input(tool::configure_item(first + item.begin, first + *end, options_.cfg));
      if (!parsed.ok()) {
        report(file, parsed.error(), call_site);
        ++counts_.parse_errors;
        return;
      }
      Result<TokenStream> expanded = try_expand(parsed.value(), options_.derive);
      // A rejection doesn't return: without `--check` the item still gets output, built by
      // `fallback::expand` from the same error.
      if (!expanded.ok()) {
        report(file, expanded.error(), call_site);
        ++counts_.rejected;
      }
      if (options_.check) return;
      const TokenStream out = expanded.ok() ? std::move(expanded).value()
                                            : fallback::expand(parsed.value(), expanded.error());
      // The heading gives the line of the keyword, which can be well below the item's first
      // attribute.
      const SourceMap::LineCol at =
          SourceMap::line_col(file.text, file.map.range(tokens[item.keyword].span).lo);
      const size_t name = item.keyword + 1;
      output_ += "// " + file.path + ':' + std::to_string(at.line) + ": ";
      const bool named = name < tokens.size() && tokens[name].kind == TokenKind::Ident;
      output_ += named ? std::string_view(tokens[name].text()) : std::string_view("?");
      output_ += '\n';
      output_ += Printer().print(out);
      output_ += '\n';
    } catch (const InternalError& e) {
      report(file, Diagnostic(call_site, e.what()), call_site, "internal error");
      ++counts_.internal;
    }
  }

  // Every entry of `diag` as rustc shows it, spanning its first span to its
  // last; an end at the call site falls back to the other end, both ends
  // at the call site to `call_site`.
  void report(const SourceFile& file, const Diagnostic& diag, Span call_site,
              std::string_view kind = "error") {
    for (const Diagnostic::Entry& e : diag.entries()) {
      // A `loc` of 0 marks the call site. With first 0 and last 7, both ends become 7; with first
      // 7 and last 0, likewise. When both are 0, `first` is still 0 after these two lines and the
      // next one puts in `call_site`.
      Span first = e.first.loc != 0 ? e.first : e.last;
      Span last = e.last.loc != 0 ? e.last : first;
      if (first.loc == 0) first = last = call_site;
      const uint32_t lo = file.map.range(first).lo;
      // Keeps the range from running backwards if the last span ends before the first one starts.
      const uint32_t hi = std::max(lo, file.map.range(last).hi);
      std::cerr << tool::render_message(file.path, file.text, lo, hi, kind, e.message);
    }
  }

  int finish() {
    if (options_.check) {
      std::cout << "files: " << counts_.files << ", items: " << counts_.items
                << ", rejected: " << counts_.rejected << ", parse errors: " << counts_.parse_errors
                << '\n';
    } else if (!output_.empty()) {
      // Output is held back until all paths are done, so rustfmt runs once over everything. Its
      // failure is just a warning: the plain text is printed and the exit status stays the same.
      Formatted formatted;
      if (options_.rustfmt) {
        formatted = run_rustfmt(output_);
        if (!formatted.text) {
          std::cerr << "vexor-expand: warning: " << formatted.problem
                    << "; the output is not formatted\n";
        }
      }
      std::cout << (formatted.text ? *formatted.text : output_);
    }
    std::cout.flush();
    // Internal errors outrank the rest: one of them gives 3 even if other types were rejected or
    // files were unreadable.
    if (counts_.internal > 0) return 3;
    return counts_.rejected + counts_.parse_errors + counts_.unreadable > 0 ? 1 : 0;
  }

  const Options& options_;
  Counts counts_;
  std::string output_;
};

}  // namespace
}  // namespace vexor

int main(int argc, char** argv) {
  using namespace vexor;
  // A formatter that exits early must not kill us through a broken pipe.
  std::signal(SIGPIPE, SIG_IGN);
  Options options;
  bool paths_only = false;
  // Arguments take effect from left to right, and help and version exit at once. `--help --bad`
  // therefore prints the help and returns 0, while `--bad --help` returns 2.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // After `--` even names with a leading dash are paths. Before it, a lone `-` counts as an
    // unknown option.
    if (paths_only || !arg.starts_with("-")) {
      options.paths.emplace_back(arg);
    } else if (arg == "--") {
      paths_only = true;
    } else if (arg == "--check") {
      options.check = true;
    } else if (arg == "--all-items") {
      options.all_items = true;
    } else if (arg == "--rustfmt") {
      options.rustfmt = true;
    } else if (arg == "--no-provide") {
      options.derive.provide = false;
    } else if (arg == "--cfg" || arg.starts_with("--cfg=")) {
      std::string_view spec;
      if (arg != "--cfg") {
        // Skips the six characters of `--cfg=`, so `--cfg=a="b"` gives the spec `a="b"`.
        spec = arg.substr(6);
      } else if (i + 1 < argc) {
        // Takes the next argument whatever it looks like: in `--cfg --check` the spec is `--check`
        // and checking isn't turned on.
        spec = argv[++i];
      } else {
        std::cerr << "vexor-expand: --cfg needs NAME or NAME=\"VALUE\"\n" << kUsage;
        return 2;
      }
      if (!options.cfg.add(spec)) {
        std::cerr << "vexor-expand: bad --cfg '" << spec << "': expected NAME or NAME=\"VALUE\"\n";
        return 2;
      }
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return 0;
    } else if (arg == "--version" || arg == "-V") {
      std::cout << "vexor-expand " VEXOR_VERSION "\n";
      return 0;
    } else {
      std::cerr << "vexor-expand: unknown option '" << arg << "'\n" << kUsage;
      return 2;
    }
  }
  if (options.paths.empty()) {
    std::cerr << "vexor-expand: no PATH given\n" << kUsage;
    return 2;
  }
  // `options` lives in this frame until `run` returns, as the Tool's reference requires.
  return Tool(options).run();
}
