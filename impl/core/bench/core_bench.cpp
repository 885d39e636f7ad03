// Throughput of the derive on a corpus of realistic error types: the whole
// call as the proc-macro makes it (wire bytes in, wire bytes out) and each
// stage on its own: decode, parse, model, validate, expand, encode.
//
// Every benchmark runs the whole corpus once per iteration and reports
// `in_tok/s`, the corpus's input tokens (wire records: a group counts its
// open and close delimiters) per second of CPU time, so the stages read on
// one scale and add up to the whole.
//
// The corpus is checked before anything is timed: every item must derive
// without a compile error, so the numbers are those of accepted items.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/entry.h"
#include "bridge/wire.h"
#include "derive/ast.h"
#include "derive/expand.h"
#include "lex/lex.h"
#include "syntax/parse.h"
#include "tokens/text.h"

namespace vexor {
namespace {

// Items as the compiler hands them to the derive: the `#[derive]` itself
// removed, doc comments still there (as `#[doc]` attributes).
constexpr std::string_view kItems[] = {
    R"rs(
/// Loading a configuration file.
pub enum LoadError {
    /// The file could not be read.
    #[error("cannot read {path}")]
    Read { path: PathBuf, #[source] source: io::Error },
    #[error("bad number on line {line}")]
    Number { line: usize, source: ParseIntError },
    #[error("unknown key {key:?} in section {section}")]
    UnknownKey { section: String, key: String },
    #[error("line {0} is longer than {1} bytes")]
    LongLine(usize, usize),
    #[error(transparent)]
    Io(#[from] io::Error),
})rs",
    R"rs(
/// A setting that does not read as its type.
#[error("{file}, line {line}: {setting} is not a {expected}")]
pub(crate) struct BadSetting {
    pub(crate) file: Arc<str>,
    pub(crate) line: u32,
    pub(crate) setting: String,
    pub(crate) expected: &'static str,
    #[source]
    pub(crate) cause: Option<std::num::ParseFloatError>,
})rs",
    R"rs(
/// Everything the store can fail with; `K` is the key type.
pub enum StoreError<K: fmt::Debug, V = Vec<u8>>
where
    V: AsRef<[u8]>,
{
    #[error("key {key:?} not found")]
    NotFound { key: K, #[source] cause: Option<Box<dyn std::error::Error + Send + Sync>> },
    #[error("value for {key:?} is {} bytes, at most {limit}", .value.as_ref().len())]
    TooLarge { key: K, value: V, limit: usize },
    #[error("bad setting")]
    Setting(#[from] BadSetting),
    #[error(fmt = describe_full)]
    Full { used: usize, capacity: usize },
    #[error(transparent)]
    Other(#[from] anyhow::Error),
})rs",
    R"rs(
#[error("corrupt block {block:#x}: checksum {found:#010x}, expected {expected:#010x}")]
pub struct Corrupt {
    pub block: u64,
    pub found: u32,
    pub expected: u32,
    pub backtrace: Backtrace,
})rs",
    R"rs(
pub enum RequestError<'a, T: ?Sized + fmt::Display> {
    #[error("request to {url} timed out after {secs}s")]
    Timeout { url: &'a str, secs: u64 },
    #[error("server said {status}: {body}")]
    Status { status: u16, body: &'a T },
    #[error("connection failed")]
    Connect(#[source] std::io::Error, #[backtrace] std::backtrace::Backtrace),
    #[error("invalid header {0:?}")]
    Header(String),
    #[error("redirect loop")]
    RedirectLoop,
})rs",
    R"rs(
#[error(transparent)]
pub struct Opaque(#[from] Box<dyn std::error::Error + Send + Sync + 'static>);)rs",
    R"rs(
#[error("{kind} at {}:{}", .pos.0, .pos.1)]
pub struct ParseError<E: std::error::Error + 'static> {
    kind: ErrorKind,
    pos: (u32, u32),
    #[source]
    inner: Option<E>,
})rs",
    R"rs(
#[non_exhaustive]
pub enum CodecError {
    #[error("unexpected end of input")]
    Eof,
    #[error("invalid tag {tag} at offset {offset}")]
    InvalidTag { tag: u8, offset: usize },
    #[error("utf-8 error in field {field}")]
    Utf8 { field: &'static str, #[source] source: std::str::Utf8Error },
    #[error("value {value} does not fit in {bits} bits")]
    Overflow { value: u128, bits: u32 },
    #[error("nested too deep ({depth} > {max})")]
    Depth { depth: u32, max: u32 },
    #[error(transparent)]
    Io(#[from] std::io::Error),
})rs",
};

struct Corpus {
  std::vector<std::vector<uint8_t>> wire;  // what the proc-macro sends
  std::vector<TokenStream> tokens;
  std::vector<ParsedItem> parsed;
  std::vector<ast::Input> models;
  std::vector<TokenStream> expanded;
  size_t input_tokens = 0;
};

TokenStream expand(ast::Input model) {
  if (model.struct_data) return impl_struct(std::move(*model.struct_data));
  return impl_enum(std::move(*model.enum_data));
}

[[noreturn]] void fail(std::string_view item, const std::string& why) {
  std::fprintf(stderr, "core_bench: corpus item does not derive: %s\n%.*s\n", why.c_str(),
               static_cast<int>(item.size()), item.data());
  std::exit(1);
}

Corpus build_corpus() {
  Corpus c;
  c.parsed.reserve(std::size(kItems));  // models point into these
  for (const std::string_view text : kItems) {
    Lexed lexed = lex(text);
    if (lexed.error) fail(text, lexed.error->entries()[0].message);
    // Literal handles as the Rust side numbers them.
    Vec<Token> tokens = lexed.tokens.tokens();
    uint32_t next_literal = 1;
    for (Token& t : tokens) {
      if (t.kind == TokenKind::Literal) t.lit_handle = next_literal++;
    }
    TokenStream numbered;
    if (!numbered.assign(std::move(tokens))) fail(text, "unbalanced tokens");
    c.input_tokens += numbered.size();
    const Vec<uint8_t> wire = encode_input(numbered);
    c.wire.emplace_back(wire.begin(), wire.end());
    c.tokens.push_back(numbered);

    Result<ParsedItem> parsed = parse_derive_input(std::move(numbered));
    if (!parsed) fail(text, parsed.error().entries()[0].message);
    c.parsed.push_back(std::move(parsed).value());
    Result<ast::Input> model = ast::Input::from_parsed(c.parsed.back());
    if (!model) fail(text, model.error().entries()[0].message);
    if (Status valid = model.value().validate(); !valid)
      fail(text, valid.error().entries()[0].message);
    c.models.push_back(std::move(model).value());
    TokenStream out = expand(c.models.back());
    if (out.to_string().find("compile_error") != std::string::npos)
      fail(text, "the expansion holds a compile error");
    c.expanded.push_back(std::move(out));
  }
  return c;
}

const Corpus& corpus() {
  static const Corpus c = build_corpus();
  return c;
}

// Runs `step` on every item once per iteration. A step that consumes its
// input gets fresh copies, made untimed.
template <bool Consumes, class T, class Step>
void each(benchmark::State& state, const std::vector<T>& items, Step step) {
  for (auto _ : state) {
    // What an iteration keeps is given back, as after each derive call.
    const TextScope scope;
    if constexpr (Consumes) {
      state.PauseTiming();
      std::vector<T> copies = items;
      state.ResumeTiming();
      for (T& item : copies) {
        auto result = step(std::move(item));
        benchmark::DoNotOptimize(result);
      }
    } else {
      for (const T& item : items) {
        auto result = step(item);
        benchmark::DoNotOptimize(result);
      }
    }
  }
  state.counters["in_tok/s"] = benchmark::Counter(static_cast<double>(corpus().input_tokens),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.counters["items"] = static_cast<double>(items.size());
}

// The whole call, through the C ABI the proc-macro uses.
void BM_derive(benchmark::State& state) {
  each<false>(state, corpus().wire, [](const std::vector<uint8_t>& in) {
    VexorBuffer out;
    if (vexor_derive_error(in.data(), in.size(), VEXOR_FLAG_PROVIDE, &out) != 0) std::abort();
    const size_t len = out.len;
    vexor_buffer_free(&out);
    return len;
  });
}

void BM_decode(benchmark::State& state) {
  each<false>(state, corpus().wire,
              [](const std::vector<uint8_t>& in) { return decode_input(in.data(), in.size()); });
}

void BM_parse(benchmark::State& state) {
  each<true>(state, corpus().tokens,
             [](TokenStream tokens) { return parse_derive_input(std::move(tokens)); });
}

void BM_model(benchmark::State& state) {
  each<false>(state, corpus().parsed,
              [](const ParsedItem& item) { return ast::Input::from_parsed(item); });
}

void BM_validate(benchmark::State& state) {
  each<false>(state, corpus().models, [](const ast::Input& model) { return model.validate(); });
}

void BM_expand(benchmark::State& state) { each<true>(state, corpus().models, expand); }

void BM_encode(benchmark::State& state) {
  each<false>(state, corpus().expanded, [](const TokenStream& out) { return encode_output(out); });
}

BENCHMARK(BM_derive);
BENCHMARK(BM_decode);
BENCHMARK(BM_parse);
BENCHMARK(BM_model);
BENCHMARK(BM_validate);
BENCHMARK(BM_expand);
BENCHMARK(BM_encode);

}  // namespace
}  // namespace vexor

BENCHMARK_MAIN();
