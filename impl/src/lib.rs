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
const PUNCT_CHARS: &str = "=<>!~+-*/%^&|@.,;:#$?'";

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
const FLAGS: u32 = if cfg!(all(feature = "provide", vexor_provide)) {
    1
} else {
    0
};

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

fn push_u32(out: &mut Vec<u8>, value: usize) {
    // Handles and lengths past u32 cannot occur in a compilable item.
    let value = u32::try_from(value).expect("token data too large for #[derive(Error)]");
    out.extend_from_slice(&value.to_le_bytes());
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
    let mut out = vec![0; HEADER_SIZE];
    let mut stack: Vec<IntoIter> = vec![input.into_iter()];
    while let Some(iter) = stack.last_mut() {
        let Some(tree) = iter.next() else {
            stack.pop();
            if !stack.is_empty() {
                out.push(CLOSE);
            }
            continue;
        };
        match tree {
            TokenTree::Group(group) => {
                if stack.len() > MAX_NESTING {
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
                let (raw, name) = match text.strip_prefix("r#") {
                    Some(name) => (1, name),
                    None => (0, text.as_str()),
                };
                out.push(IDENT);
                out.push(raw);
                push_span(&mut out, &mut tables.spans, ident.span());
                push_text(&mut out, name);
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

/// Bounds-checked reads of the core's output.
struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    fn take(&mut self, n: usize) -> Result<&'a [u8], String> {
        if self.bytes.len() - self.pos < n {
            return Err(format!("truncated token output at byte {}", self.pos));
        }
        let taken = &self.bytes[self.pos..self.pos + n];
        self.pos += n;
        Ok(taken)
    }

    fn u8(&mut self) -> Result<u8, String> {
        Ok(self.take(1)?[0])
    }

    fn u32(&mut self) -> Result<usize, String> {
        let bytes = self.take(4)?.try_into().unwrap();
        Ok(u32::from_le_bytes(bytes) as usize)
    }

    fn u64(&mut self) -> Result<u64, String> {
        Ok(u64::from_le_bytes(self.take(8)?.try_into().unwrap()))
    }

    fn text(&mut self) -> Result<&'a str, String> {
        let len = self.u32()?;
        let pos = self.pos;
        std::str::from_utf8(self.take(len)?)
            .map_err(|_| format!("token text is not UTF-8 at byte {pos}"))
    }

    /// A (location, resolution) pair of handles into the span table.
    fn span(&mut self, spans: &[Span]) -> Result<Span, String> {
        let (loc, res) = (self.u32()?, self.u32()?);
        match (spans.get(loc), spans.get(res)) {
            (Some(&l), Some(&r)) => Ok(if loc == res { l } else { r.located_at(l) }),
            _ => Err(format!("span handle out of range at byte {}", self.pos)),
        }
    }
}

/// What `Ident::new` accepts, checked first so that a bad name from the core
/// is an error message rather than a panic.
fn valid_ident(name: &str, raw: bool) -> bool {
    let mut chars = name.chars();
    let Some(first) = chars.next() else {
        return false;
    };
    (first == '_' || first.is_alphabetic())
        && chars.all(|c| c == '_' || c.is_alphanumeric())
        && !(raw && matches!(name, "_" | "crate" | "self" | "super" | "Self"))
}

/// One group being rebuilt: its delimiter, whole span and trees so far.
struct Frame {
    delimiter: Delimiter,
    span: Span,
    trees: Vec<TokenTree>,
}

/// Rebuilds the output stream with an explicit stack of groups in progress.
fn decode_output(bytes: &[u8], tables: &Tables) -> Result<TokenStream, String> {
    let spans = &tables.spans[..];
    let mut r = Reader { bytes, pos: 0 };
    let mut frames = vec![Frame {
        delimiter: Delimiter::None,
        span: Span::call_site(),
        trees: Vec::new(),
    }];
    while r.pos < bytes.len() {
        let tree = match r.u8()? {
            OPEN => {
                let delimiter = match r.u8()? {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    _ => return Err(format!("bad delimiter at byte {}", r.pos)),
                };
                let span = r.span(spans)?;
                if frames.len() > MAX_OUTPUT_NESTING {
                    return Err(TOO_DEEP.to_owned());
                }
                frames.push(Frame {
                    delimiter,
                    span,
                    trees: Vec::new(),
                });
                continue;
            }
            CLOSE => {
                if frames.len() == 1 {
                    return Err(format!("unbalanced group at byte {}", r.pos));
                }
                let frame = frames.pop().unwrap();
                let mut group = Group::new(frame.delimiter, frame.trees.into_iter().collect());
                group.set_span(frame.span);
                TokenTree::Group(group)
            }
            IDENT => {
                let raw = match r.u8()? {
                    0 => false,
                    1 => true,
                    _ => return Err(format!("bad raw flag at byte {}", r.pos)),
                };
                let span = r.span(spans)?;
                let name = r.text()?;
                if !valid_ident(name, raw) {
                    return Err(format!("bad identifier `{name}`"));
                }
                TokenTree::Ident(if raw {
                    Ident::new_raw(name, span)
                } else {
                    Ident::new(name, span)
                })
            }
            PUNCT => {
                let ch = r.u8()? as char;
                let spacing = match r.u8()? {
                    0 => Spacing::Alone,
                    1 => Spacing::Joint,
                    _ => return Err(format!("bad spacing at byte {}", r.pos)),
                };
                if !PUNCT_CHARS.contains(ch) {
                    return Err(format!("bad punctuation at byte {}", r.pos));
                }
                let mut punct = Punct::new(ch, spacing);
                punct.set_span(r.span(spans)?);
                TokenTree::Punct(punct)
            }
            LITERAL => {
                let span = r.span(spans)?;
                let mut literal = match r.u8()? {
                    INPUT_LITERAL => {
                        let handle = r.u32()?;
                        match handle.checked_sub(1).and_then(|i| tables.literals.get(i)) {
                            Some(literal) => literal.clone(),
                            None => return Err(format!("bad literal handle {handle}")),
                        }
                    }
                    STR_LITERAL => Literal::string(r.text()?),
                    INT_LITERAL => Literal::u64_unsuffixed(r.u64()?),
                    _ => return Err(format!("bad literal kind at byte {}", r.pos)),
                };
                literal.set_span(span);
                TokenTree::Literal(literal)
            }
            _ => return Err(format!("bad record tag at byte {}", r.pos - 1)),
        };
        frames.last_mut().unwrap().trees.push(tree);
    }
    if frames.len() != 1 {
        return Err("unclosed group in token output".to_owned());
    }
    Ok(frames.pop().unwrap().trees.into_iter().collect())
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
