//! `#[derive(Error)]`: the registration and a thin bridge to the C++ core in
//! `core/`, which does all the work.
//!
//! Tokens cross the C ABI in the byte format documented in
//! `core/src/bridge/wire.h`, never as text: text would lose the spans that
//! decide where the compiler's messages point. Spans and input literals stay
//! here, in tables; the core sees handles into them.

extern crate proc_macro;

use proc_macro::token_stream::IntoIter;
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::os::raw::c_int;

/// Deepest group nesting accepted in the input, as in the core.
const MAX_NESTING: usize = 1024;
/// The output nests pieces of the input inside a few groups of its own.
const MAX_OUTPUT_NESTING: usize = 2 * MAX_NESTING;
const TOO_DEEP: &str = "this item nests too deeply for #[derive(Error)]";
const INTERNAL_ERROR: &str = "internal error in #[derive(Error)]: ";

// Record tags and codes of the wire format (core/src/bridge/wire.h).
const OPEN: u8 = 1;
const CLOSE: u8 = 2;
const IDENT: u8 = 3;
const PUNCT: u8 = 4;
const LITERAL: u8 = 5;
const INPUT_LITERAL: u8 = 0;
const STR_LITERAL: u8 = 1;
const INT_LITERAL: u8 = 2;
const HEADER_SIZE: usize = 8;

#[repr(C)]
struct VexorBuffer {
    data: *mut u8,
    len: usize,
}

extern "C" {
    fn vexor_derive_error(input: *const u8, len: usize, flags: u32, out: *mut VexorBuffer)
        -> c_int;
    fn vexor_buffer_free(buffer: *mut VexorBuffer);
}

/// Frees the core's output buffer however decoding ends.
struct OwnedBuffer(VexorBuffer);

impl OwnedBuffer {
    fn bytes(&self) -> &[u8] {
        if self.0.data.is_null() {
            return &[];
        }
        // SAFETY: the core hands over `len` initialised bytes at `data`, valid
        // until vexor_buffer_free.
        unsafe { std::slice::from_raw_parts(self.0.data, self.0.len) }
    }
}

impl Drop for OwnedBuffer {
    fn drop(&mut self) {
        // SAFETY: the buffer was filled by vexor_derive_error and is freed once.
        unsafe { vexor_buffer_free(&mut self.0) };
    }
}

/// The real spans and literals of the input, indexed by the handles the
/// core sees: span 0 is the call site, literal handle `n` is `literals[n - 1]`.
struct Tables {
    spans: Vec<Span>,
    literals: Vec<Literal>,
}

/// `provide` methods are emitted when asked for (feature `provide`) and only
/// where the generic member access API is usable: build.rs asks the
/// compiler. They need the API's feature gate in the crate that derives.
///
/// Above the low byte, rustc's minor version where it is too old for
/// backtrace fields (build.rs writes it; 0 for a newer rustc), so that the
/// derive says so at the field.
const FLAGS: u32 = if cfg!(all(feature = "provide", vexor_provide)) {
    1
} else {
    0
} | OLD_RUSTC << 8;
const OLD_RUSTC: u32 = include!(concat!(env!("OUT_DIR"), "/old_rustc"));

/// Implements the standard error trait and `Display` for a struct or enum,
/// from its `#[error(...)]`, `#[source]`, `#[from]` and `#[backtrace]`
/// attributes.
#[proc_macro_derive(Error, attributes(backtrace, error, from, source))]
pub fn derive_error(input: TokenStream) -> TokenStream {
    let mut tables = Tables {
        spans: vec![Span::call_site()],
        literals: Vec::new(),
    };
    let input = match encode_input(input, &mut tables) {
        Ok(bytes) => bytes,
        Err(error) => return error,
    };
    let mut out = OwnedBuffer(VexorBuffer {
        data: std::ptr::null_mut(),
        len: 0,
    });
    // SAFETY: `input` is a live buffer of `input.len()` bytes and `out.0` a
    // writable VexorBuffer; the core catches everything on its side.
    let status = unsafe { vexor_derive_error(input.as_ptr(), input.len(), FLAGS, &mut out.0) };
    if status != 0 {
        let message = format!("{INTERNAL_ERROR}the core failed with status {status}");
        return compile_error(Span::call_site(), &message);
    }
    decode_output(out.bytes(), &tables).unwrap_or_else(|what| {
        let message = format!("{INTERNAL_ERROR}{what}");
        compile_error(Span::call_site(), &message)
    })
}

/// The runtime's `cfg` and `cfg_attr` in one hidden attribute, decided by
/// this crate's build script so that the runtime needs none (one attribute
/// macro costs this crate less to compile than two):
/// - `#[__cfg(name)]` keeps the item it is on where the compiler offers
///   `name` (see `offers`), and drops it elsewhere;
/// - `#[__cfg(name, attribute)]` keeps the item everywhere, with
///   `#[attribute]` added where the compiler offers `name`.
#[doc(hidden)]
#[proc_macro_attribute]
pub fn __cfg(args: TokenStream, item: TokenStream) -> TokenStream {
    let mut args = args.into_iter();
    let offered = match args.next() {
        Some(name) => offers(&name.to_string()),
        None => offers(""),
    };
    match args.next() {
        None if offered => return item,
        None => return TokenStream::new(),
        Some(TokenTree::Punct(comma)) if comma.as_char() == ',' => {}
        Some(_) => panic!("expected `#[__cfg(name)]` or `#[__cfg(name, attribute)]`"),
    }
    if !offered {
        return item;
    }
    // Through vectors of trees, as the decoder builds its output: the
    // same code, not more of it.
    let mut attribute = Vec::new();
    for tree in args {
        attribute.push(tree);
    }
    let mut trees = Vec::new();
    trees.push(TokenTree::Punct(Punct::new('#', Spacing::Alone)));
    let attribute = Group::new(Delimiter::Bracket, attribute.into_iter().collect());
    trees.push(TokenTree::Group(attribute));
    for tree in item {
        trees.push(tree);
    }
    trees.into_iter().collect()
}

/// Whether the compiler offers what `name` stands for, as build.rs found
/// from its version. Only this crate's runtime names them, so another name
/// is a mistake there.
fn offers(name: &str) -> bool {
    match name {
        // std::backtrace.
        "backtrace" => cfg!(vexor_backtrace),
        // `#[diagnostic::on_unimplemented]` and `#[diagnostic::do_not_recommend]`.
        "diagnostic" => cfg!(vexor_diagnostic),
        _ => panic!("expected `backtrace` or `diagnostic`, not `{name}`"),
    }
}

// The encoder and decoder run on every derive call, in a proc-macro that
// cargo builds without optimisation: they keep to plain indexing and loops,
// with no iterator chains, closures or allocation per token on the hot path.

fn push_u32(out: &mut Vec<u8>, value: usize) {
    // Handles and lengths past u32 cannot occur in a compilable item.
    if value > u32::MAX as usize {
        panic!("token data too large for #[derive(Error)]");
    }
    out.extend_from_slice(&(value as u32).to_le_bytes());
}

fn push_text(out: &mut Vec<u8>, text: &str) {
    push_u32(out, text.len());
    out.extend_from_slice(text.as_bytes());
}

fn push_span(out: &mut Vec<u8>, spans: &mut Vec<Span>, span: Span) {
    push_u32(out, spans.len());
    spans.push(span);
}

/// Writes the input records, walking groups with an explicit stack. A group
/// nested deeper than MAX_NESTING ends the derive with a compile error there.
fn encode_input(input: TokenStream, tables: &mut Tables) -> Result<Vec<u8>, TokenStream> {
    let mut out = Vec::with_capacity(4096);
    out.resize(HEADER_SIZE, 0);
    let mut stack: Vec<IntoIter> = vec![input.into_iter()];
    loop {
        let depth = stack.len();
        if depth == 0 {
            break;
        }
        let tree = match stack[depth - 1].next() {
            Some(tree) => tree,
            None => {
                stack.pop();
                if depth > 1 {
                    out.push(CLOSE);
                }
                continue;
            }
        };
        match tree {
            TokenTree::Group(group) => {
                if depth > MAX_NESTING {
                    return Err(compile_error(group.span_open(), TOO_DEEP));
                }
                out.push(OPEN);
                out.push(match group.delimiter() {
                    Delimiter::Parenthesis => 0,
                    Delimiter::Brace => 1,
                    Delimiter::Bracket => 2,
                    Delimiter::None => 3,
                });
                push_span(&mut out, &mut tables.spans, group.span_open());
                push_span(&mut out, &mut tables.spans, group.span_close());
                push_span(&mut out, &mut tables.spans, group.span());
                stack.push(group.stream().into_iter());
            }
            TokenTree::Ident(ident) => {
                let text = ident.to_string();
                let raw = text.starts_with("r#");
                out.push(IDENT);
                out.push(raw as u8);
                push_span(&mut out, &mut tables.spans, ident.span());
                push_text(&mut out, if raw { &text[2..] } else { &text });
            }
            TokenTree::Punct(punct) => {
                out.push(PUNCT);
                // Every punctuation character the compiler makes is ASCII.
                out.push(punct.as_char() as u8);
                out.push(match punct.spacing() {
                    Spacing::Alone => 0,
                    Spacing::Joint => 1,
                });
                push_span(&mut out, &mut tables.spans, punct.span());
            }
            TokenTree::Literal(literal) => {
                out.push(LITERAL);
                push_span(&mut out, &mut tables.spans, literal.span());
                let text = literal.to_string();
                tables.literals.push(literal);
                push_u32(&mut out, tables.literals.len());
                push_text(&mut out, &text);
            }
        }
    }
    let span_count = u32::try_from(tables.spans.len()).expect("too many tokens");
    let literal_count = u32::try_from(tables.literals.len()).expect("too many literals");
    out[0..4].copy_from_slice(&span_count.to_le_bytes());
    out[4..8].copy_from_slice(&literal_count.to_le_bytes());
    Ok(out)
}

/// Where and why the core's output could not be read.
struct Malformed {
    what: &'static str,
    pos: usize,
}

/// Zero bytes after the core's output in the decoder's copy of it: more than
/// the fixed part of any record (a literal's: 18 bytes), so that a record's
/// fixed fields are read without a check per field, and whether the record
/// ran past the end is checked once, after it.
const PADDING: usize = 32;

/// The little-endian u32 at `p`: plain indexing, which costs no call in a
/// build without optimisation (`from_le_bytes` does).
macro_rules! u32_at {
    ($bytes:expr, $p:expr) => {
        ($bytes[$p] as usize)
            | (($bytes[$p + 1] as usize) << 8)
            | (($bytes[$p + 2] as usize) << 16)
            | (($bytes[$p + 3] as usize) << 24)
    };
}

/// A (location, resolution) pair of handles into the span table, read by
/// the record that starts at `start`. A re-located span is a call into the
/// compiler, and the output repeats a few pairs many times: the last one
/// made for each slot is kept.
fn span_of(
    spans: &[Span],
    located: &mut [(usize, usize, Span)],
    loc: usize,
    res: usize,
    start: usize,
) -> Result<Span, Malformed> {
    if loc >= spans.len() || res >= spans.len() {
        return Err(Malformed {
            what: "span handle out of range",
            pos: start,
        });
    }
    if loc == res {
        return Ok(spans[loc]);
    }
    let slot = loc.wrapping_mul(31).wrapping_add(res) % located.len();
    let (l, r, span) = located[slot];
    if l == loc && r == res {
        return Ok(span);
    }
    let span = spans[res].located_at(spans[loc]);
    located[slot] = (loc, res, span);
    Ok(span)
}

/// Whether a record that started at `start` and reads up to `p` lies within
/// the first `end` bytes.
fn ends_within(p: usize, end: usize, start: usize) -> Result<(), Malformed> {
    if p > end {
        return Err(Malformed {
            what: "truncated token output",
            pos: start,
        });
    }
    Ok(())
}

/// The text of `len` bytes at `p`, which must end within the first `end`
/// bytes.
fn text_at(bytes: &[u8], p: usize, len: usize, end: usize) -> Result<&str, Malformed> {
    if end - p < len {
        return Err(Malformed {
            what: "truncated token output",
            pos: p,
        });
    }
    match std::str::from_utf8(&bytes[p..p + len]) {
        Ok(text) => Ok(text),
        Err(_) => Err(Malformed {
            what: "token text is not UTF-8",
            pos: p,
        }),
    }
}

/// What `Punct::new` accepts.
fn is_punct_char(ch: u8) -> bool {
    matches!(
        ch,
        b'=' | b'<'
            | b'>'
            | b'!'
            | b'~'
            | b'+'
            | b'-'
            | b'*'
            | b'/'
            | b'%'
            | b'^'
            | b'&'
            | b'|'
            | b'@'
            | b'.'
            | b','
            | b';'
            | b':'
            | b'#'
            | b'$'
            | b'?'
            | b'\''
    )
}

/// What `Ident::new` accepts, checked first so that a bad name from the core
/// is an error message rather than a panic.
#[allow(clippy::manual_is_ascii_check)]
fn valid_ident(name: &str, raw: bool) -> bool {
    let bytes = name.as_bytes();
    if bytes.is_empty() {
        return false;
    }
    // The core writes ASCII names nearly always: check those byte by byte.
    let mut ascii = true;
    let mut i = 0;
    while i < bytes.len() {
        let b = bytes[i];
        // Ranges rather than `is_ascii_*`, which are calls without optimisation.
        let ok =
            matches!(b, b'_' | b'a'..=b'z' | b'A'..=b'Z') || (i > 0 && matches!(b, b'0'..=b'9'));
        if !ok {
            ascii = false;
            break;
        }
        i += 1;
    }
    if !ascii {
        let mut chars = name.chars();
        let first = match chars.next() {
            Some(c) => c,
            None => return false,
        };
        if !(first == '_' || first.is_alphabetic()) {
            return false;
        }
        for c in chars {
            if !(c == '_' || c.is_alphanumeric()) {
                return false;
            }
        }
    }
    !(raw && matches!(name, "_" | "crate" | "self" | "super" | "Self"))
}

/// A group being rebuilt: its delimiter, whole span, and where its trees
/// start in the decoder's one list of trees.
struct Frame {
    delimiter: Delimiter,
    span: Span,
    start: usize,
}

/// Rebuilds the output stream with an explicit stack of groups in progress.
fn decode_output(bytes: &[u8], tables: &Tables) -> Result<TokenStream, String> {
    match decode_records(bytes, tables) {
        Ok(stream) => Ok(stream),
        Err(bad) => Err(format!("{} at byte {}", bad.what, bad.pos)),
    }
}

fn decode_records(output: &[u8], tables: &Tables) -> Result<TokenStream, Malformed> {
    let spans = &tables.spans[..];
    let end = output.len();
    let mut bytes = Vec::with_capacity(end + PADDING);
    bytes.extend_from_slice(output);
    bytes.resize(end + PADDING, 0);
    let b = &bytes[..];
    let bad = |what, pos| Malformed { what, pos };
    // Slots start on (0, 0), which `span_of` never looks up: equal handles
    // return before the cache.
    let mut located = vec![(0, 0, Span::call_site()); 64];
    let mut frames: Vec<Frame> = Vec::with_capacity(16);
    let mut trees: Vec<TokenTree> = Vec::with_capacity(end / 12 + 1);
    let mut p = 0;
    while p < end {
        let start = p;
        let tag = b[p];
        let tree = if tag == OPEN {
            let delimiter = match b[p + 1] {
                0 => Delimiter::Parenthesis,
                1 => Delimiter::Brace,
                2 => Delimiter::Bracket,
                3 => Delimiter::None,
                _ => return Err(bad("bad delimiter", p + 1)),
            };
            let (loc, res) = (u32_at!(b, p + 2), u32_at!(b, p + 6));
            p += 10;
            ends_within(p, end, start)?;
            let span = span_of(spans, &mut located, loc, res, start)?;
            if frames.len() >= MAX_OUTPUT_NESTING {
                return Err(bad(TOO_DEEP, start));
            }
            frames.push(Frame {
                delimiter,
                span,
                start: trees.len(),
            });
            continue;
        } else if tag == CLOSE {
            p += 1;
            let frame = match frames.pop() {
                Some(frame) => frame,
                None => return Err(bad("unbalanced group", start)),
            };
            let inner: TokenStream = trees.drain(frame.start..).collect();
            let mut group = Group::new(frame.delimiter, inner);
            group.set_span(frame.span);
            TokenTree::Group(group)
        } else if tag == IDENT {
            let raw = match b[p + 1] {
                0 => false,
                1 => true,
                _ => return Err(bad("bad raw flag", p + 1)),
            };
            let (loc, res, len) = (u32_at!(b, p + 2), u32_at!(b, p + 6), u32_at!(b, p + 10));
            p += 14;
            ends_within(p, end, start)?;
            let name = text_at(b, p, len, end)?;
            p += len;
            let span = span_of(spans, &mut located, loc, res, start)?;
            if !valid_ident(name, raw) {
                return Err(bad("bad identifier", start));
            }
            TokenTree::Ident(if raw {
                Ident::new_raw(name, span)
            } else {
                Ident::new(name, span)
            })
        } else if tag == PUNCT {
            let ch = b[p + 1];
            let spacing = match b[p + 2] {
                0 => Spacing::Alone,
                1 => Spacing::Joint,
                _ => return Err(bad("bad spacing", p + 2)),
            };
            let (loc, res) = (u32_at!(b, p + 3), u32_at!(b, p + 7));
            p += 11;
            ends_within(p, end, start)?;
            if !is_punct_char(ch) {
                return Err(bad("bad punctuation", start));
            }
            let mut punct = Punct::new(ch as char, spacing);
            punct.set_span(span_of(spans, &mut located, loc, res, start)?);
            TokenTree::Punct(punct)
        } else if tag == LITERAL {
            let (loc, res, kind) = (u32_at!(b, p + 1), u32_at!(b, p + 5), b[p + 9]);
            p += 10;
            let mut literal = if kind == INPUT_LITERAL {
                let handle = u32_at!(b, p);
                p += 4;
                ends_within(p, end, start)?;
                if handle == 0 || handle > tables.literals.len() {
                    return Err(bad("bad literal handle", start));
                }
                tables.literals[handle - 1].clone()
            } else if kind == STR_LITERAL {
                let len = u32_at!(b, p);
                p += 4;
                ends_within(p, end, start)?;
                let text = text_at(b, p, len, end)?;
                p += len;
                Literal::string(text)
            } else if kind == INT_LITERAL {
                let low = u32_at!(b, p) as u64;
                let high = u32_at!(b, p + 4) as u64;
                p += 8;
                ends_within(p, end, start)?;
                Literal::u64_unsuffixed(low | (high << 32))
            } else {
                return Err(bad("bad literal kind", start + 9));
            };
            literal.set_span(span_of(spans, &mut located, loc, res, start)?);
            TokenTree::Literal(literal)
        } else {
            return Err(bad("bad record tag", start));
        };
        trees.push(tree);
    }
    if !frames.is_empty() {
        return Err(bad("unclosed group in token output", end));
    }
    Ok(trees.into_iter().collect())
}

/// `::core::compile_error! { "message" }` at `span`, built from tokens.
fn compile_error(span: Span, message: &str) -> TokenStream {
    let punct = |ch, spacing| {
        let mut punct = Punct::new(ch, spacing);
        punct.set_span(span);
        TokenTree::Punct(punct)
    };
    let mut literal = Literal::string(message);
    literal.set_span(span);
    let mut body = Group::new(Delimiter::Brace, TokenTree::Literal(literal).into());
    body.set_span(span);
    [
        punct(':', Spacing::Joint),
        punct(':', Spacing::Alone),
        TokenTree::Ident(Ident::new("core", span)),
        punct(':', Spacing::Joint),
        punct(':', Spacing::Alone),
        TokenTree::Ident(Ident::new("compile_error", span)),
        punct('!', Spacing::Alone),
        TokenTree::Group(body),
    ]
    .into_iter()
    .collect()
}
