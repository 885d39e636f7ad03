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
/// As a resolution handle only: `Span::mixed_site()`, for the locals the
/// derive both declares and reads.
const MIXED_SITE: usize = u32::MAX as usize;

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
#[proc_macro_derive(Error, attributes(backtrace, error, from, location, source))]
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
        // A compiler whose `core` has no error trait (before 1.81).
        "no_core_error" => !cfg!(vexor_core_error),
        _ => panic!("expected `backtrace`, `diagnostic` or `no_core_error`, not `{name}`"),
    }
}

// The encoder and decoder run on every derive call, in a proc-macro that
// cargo builds without optimisation, where every generic call (an iterator's
// `next`, `?`, a `Vec` index, `to_string`) is a real call made per token:
// they keep to slice indexing, plain loops and one call per record.

/// The little-endian bytes of the u32 `v` at `$at` in the array `$rec`.
macro_rules! put_u32 {
    ($rec:expr, $at:expr, $v:expr) => {
        $rec[$at] = $v as u8;
        $rec[$at + 1] = ($v >> 8) as u8;
        $rec[$at + 2] = ($v >> 16) as u8;
        $rec[$at + 3] = ($v >> 24) as u8;
    };
}

/// Token text written by its `Display` straight into the input buffer,
/// with no `String` per token.
struct TextOut<'a>(&'a mut Vec<u8>);

impl std::fmt::Write for TextOut<'_> {
    fn write_str(&mut self, s: &str) -> std::fmt::Result {
        self.0.extend_from_slice(s.as_bytes());
        Ok(())
    }
}

/// Appends `u32 len, text` for `token`'s `Display`, and returns where the
/// text starts.
fn push_display(out: &mut Vec<u8>, token: &dyn std::fmt::Display) -> usize {
    out.extend_from_slice(&[0; 4]);
    let text = out.len();
    // Writing into a Vec cannot fail.
    let _ = std::fmt::Write::write_fmt(&mut TextOut(out), format_args!("{}", token));
    let len = out.len() - text;
    if len > u32::MAX as usize {
        panic!("token text too long for #[derive(Error)]");
    }
    let mut prefix = [0u8; 4];
    put_u32!(prefix, 0, len);
    out[text - 4..text].copy_from_slice(&prefix);
    text
}

/// Writes the input records, walking groups with an explicit stack. A group
/// nested deeper than MAX_NESTING ends the derive with a compile error there.
fn encode_input(input: TokenStream, tables: &mut Tables) -> Result<Vec<u8>, TokenStream> {
    let mut out = Vec::with_capacity(4096);
    out.extend_from_slice(&[0; HEADER_SIZE]);
    let spans = &mut tables.spans;
    // The fixed fields of one record, written by index and appended at once.
    let mut rec = [0u8; 16];
    let mut parents: Vec<IntoIter> = Vec::with_capacity(16);
    let mut trees = input.into_iter();
    loop {
        let tree = match trees.next() {
            Some(tree) => tree,
            None => match parents.pop() {
                Some(parent) => {
                    trees = parent;
                    out.push(CLOSE);
                    continue;
                }
                None => break,
            },
        };
        let handle = spans.len();
        match tree {
            TokenTree::Group(group) => {
                if parents.len() >= MAX_NESTING {
                    return Err(compile_error(group.span_open(), TOO_DEEP));
                }
                rec[0] = OPEN;
                rec[1] = match group.delimiter() {
                    Delimiter::Parenthesis => 0,
                    Delimiter::Brace => 1,
                    Delimiter::Bracket => 2,
                    Delimiter::None => 3,
                };
                put_u32!(rec, 2, handle);
                put_u32!(rec, 6, handle + 1);
                put_u32!(rec, 10, handle + 2);
                out.extend_from_slice(&rec[..14]);
                spans.push(group.span_open());
                spans.push(group.span_close());
                spans.push(group.span());
                parents.push(std::mem::replace(&mut trees, group.stream().into_iter()));
            }
            TokenTree::Ident(ident) => {
                rec[0] = IDENT;
                rec[1] = 0;
                put_u32!(rec, 2, handle);
                out.extend_from_slice(&rec[..6]);
                spans.push(ident.span());
                // Display writes a raw identifier as `r#name`, and no other
                // identifier starts with `r#`.
                let text = push_display(&mut out, &ident);
                let b = &mut out[..];
                if b.len() - text > 2 && b[text] == b'r' && b[text + 1] == b'#' {
                    // The record is `tag, raw, span, len, text`: the raw flag
                    // is 9 bytes before the text, the length 4.
                    b[text - 9] = 1;
                    let len = b.len() - text - 2;
                    let mut prefix = [0u8; 4];
                    put_u32!(prefix, 0, len);
                    b[text - 4..text].copy_from_slice(&prefix);
                    b.copy_within(text + 2.., text);
                    out.truncate(out.len() - 2);
                }
            }
            TokenTree::Punct(punct) => {
                rec[0] = PUNCT;
                // Every punctuation character the compiler makes is ASCII.
                rec[1] = punct.as_char() as u8;
                rec[2] = match punct.spacing() {
                    Spacing::Alone => 0,
                    Spacing::Joint => 1,
                };
                put_u32!(rec, 3, handle);
                out.extend_from_slice(&rec[..7]);
                spans.push(punct.span());
            }
            TokenTree::Literal(literal) => {
                let literal_handle = tables.literals.len() + 1;
                rec[0] = LITERAL;
                put_u32!(rec, 1, handle);
                put_u32!(rec, 5, literal_handle);
                out.extend_from_slice(&rec[..9]);
                spans.push(literal.span());
                push_display(&mut out, &literal);
                tables.literals.push(literal);
            }
        }
    }
    // Every handle written is below these counts.
    if spans.len() > u32::MAX as usize || tables.literals.len() > u32::MAX as usize {
        panic!("too many tokens for #[derive(Error)]");
    }
    put_u32!(out, 0, spans.len());
    put_u32!(out, 4, tables.literals.len());
    Ok(out)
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

/// The identifier `text`, raw or not, if the compiler accepts it. The check
/// is the one `Ident::new` makes anyway (ASCII names on the macro's side of
/// the bridge, others by the compiler's rule: an identifier by Unicode's XID
/// classes after NFC normalisation; a raw one not `self`, `crate` or the
/// like), so that it costs the derive nothing beyond the UTF-8 check here;
/// where it fails, `Ident::new` panics, and the panic is caught so that a
/// bad name from the core is an error message.
fn checked_ident(text: &[u8], raw: bool, span: Span) -> Option<Ident> {
    let name = match std::str::from_utf8(text) {
        Ok(name) => name,
        Err(_) => return None,
    };
    let made = std::panic::catch_unwind(|| {
        if raw {
            Ident::new_raw(name, span)
        } else {
            Ident::new(name, span)
        }
    });
    made.ok()
}

/// A group being rebuilt: its delimiter, whole span, and where its trees
/// start in the decoder's one list of trees.
struct Frame {
    delimiter: Delimiter,
    span: Span,
    start: usize,
}

/// Rebuilds the output stream from the core's records, one method per
/// record kind. Each method reads the record at `p` and moves past it, or
/// returns false with `what` and `at` saying why the record is malformed.
struct Decoder<'a> {
    /// The output followed by PADDING zero bytes.
    b: &'a [u8],
    /// The output's length.
    end: usize,
    p: usize,
    spans: &'a [Span],
    literals: &'a [Literal],
    /// Re-located spans, each a call into the compiler that the output
    /// repeats for a few pairs many times: the last one made for each slot
    /// is kept. Slots start on (0, 0), which `span` never looks up.
    located: [(usize, usize, Span); 64],
    frames: Vec<Frame>,
    trees: Vec<TokenTree>,
    what: &'static str,
    at: usize,
}

impl Decoder<'_> {
    fn fail(&mut self, what: &'static str, at: usize) -> bool {
        self.what = what;
        self.at = at;
        false
    }

    /// The span for the handles (loc, res) of the record at `start`, which
    /// must end at `next`: on success, `p` moves to `next`.
    fn span(&mut self, loc: usize, res: usize, start: usize, next: usize) -> Option<Span> {
        if next > self.end {
            self.fail("truncated token output", start);
            return None;
        }
        let count = self.spans.len();
        if loc >= count || (res >= count && res != MIXED_SITE) {
            self.fail("span handle out of range", start);
            return None;
        }
        self.p = next;
        if loc == res {
            return Some(self.spans[loc]);
        }
        let slot = loc.wrapping_mul(31).wrapping_add(res) % 64;
        let (l, r, span) = self.located[slot];
        if l == loc && r == res {
            return Some(span);
        }
        let resolution = if res == MIXED_SITE {
            Span::mixed_site()
        } else {
            self.spans[res]
        };
        let span = resolution.located_at(self.spans[loc]);
        self.located[slot] = (loc, res, span);
        Some(span)
    }

    /// `1 Open  u8 delim, span`
    fn open(&mut self) -> bool {
        let (b, start) = (self.b, self.p);
        let delimiter = match b[start + 1] {
            0 => Delimiter::Parenthesis,
            1 => Delimiter::Brace,
            2 => Delimiter::Bracket,
            3 => Delimiter::None,
            _ => return self.fail("bad delimiter", start + 1),
        };
        let span = match self.span(
            u32_at!(b, start + 2),
            u32_at!(b, start + 6),
            start,
            start + 10,
        ) {
            Some(span) => span,
            None => return false,
        };
        if self.frames.len() >= MAX_OUTPUT_NESTING {
            return self.fail(TOO_DEEP, start);
        }
        self.frames.push(Frame {
            delimiter,
            span,
            start: self.trees.len(),
        });
        true
    }

    /// `2 Close`: the innermost group, from the trees read since its Open.
    fn close(&mut self) -> bool {
        let frame = match self.frames.pop() {
            Some(frame) => frame,
            None => return self.fail("unbalanced group", self.p),
        };
        self.p += 1;
        let inner: TokenStream = self.trees.drain(frame.start..).collect();
        let mut group = Group::new(frame.delimiter, inner);
        group.set_span(frame.span);
        self.trees.push(TokenTree::Group(group));
        true
    }

    /// `3 Ident  u8 raw, span, u32 len, len bytes`
    fn ident(&mut self) -> bool {
        let (b, start) = (self.b, self.p);
        let raw = match b[start + 1] {
            0 => false,
            1 => true,
            _ => return self.fail("bad raw flag", start + 1),
        };
        let (text, len) = (start + 14, u32_at!(b, start + 10));
        let span = match self.span(
            u32_at!(b, start + 2),
            u32_at!(b, start + 6),
            start,
            text + len,
        ) {
            Some(span) => span,
            None => return false,
        };
        let ident = match checked_ident(&b[text..text + len], raw, span) {
            Some(ident) => ident,
            None => return self.fail("bad identifier", start),
        };
        self.trees.push(TokenTree::Ident(ident));
        true
    }

    /// `4 Punct  u8 ch, u8 spacing, span`
    fn punct(&mut self) -> bool {
        let (b, start) = (self.b, self.p);
        let ch = b[start + 1];
        let spacing = match b[start + 2] {
            0 => Spacing::Alone,
            1 => Spacing::Joint,
            _ => return self.fail("bad spacing", start + 2),
        };
        let span = match self.span(
            u32_at!(b, start + 3),
            u32_at!(b, start + 7),
            start,
            start + 11,
        ) {
            Some(span) => span,
            None => return false,
        };
        if !is_punct_char(ch) {
            return self.fail("bad punctuation", start);
        }
        let mut punct = Punct::new(ch as char, spacing);
        punct.set_span(span);
        self.trees.push(TokenTree::Punct(punct));
        true
    }

    /// `5 Literal  span, u8 kind`, then by kind: `0 u32 lit_handle` (an
    /// input literal), `1 u32 len, len bytes` (a new string from its value)
    /// or `2 u64 value` (a new unsuffixed integer).
    fn literal(&mut self) -> bool {
        let (b, start) = (self.b, self.p);
        let (loc, res, kind) = (u32_at!(b, start + 1), u32_at!(b, start + 5), b[start + 9]);
        let fields = start + 10;
        let next = match kind {
            INPUT_LITERAL => fields + 4,
            STR_LITERAL => fields + 4 + u32_at!(b, fields),
            INT_LITERAL => fields + 8,
            _ => return self.fail("bad literal kind", start + 9),
        };
        let span = match self.span(loc, res, start, next) {
            Some(span) => span,
            None => return false,
        };
        let mut literal = if kind == INPUT_LITERAL {
            let handle = u32_at!(b, fields);
            if handle == 0 || handle > self.literals.len() {
                return self.fail("bad literal handle", start);
            }
            self.literals[handle - 1].clone()
        } else if kind == STR_LITERAL {
            match std::str::from_utf8(&b[fields + 4..next]) {
                Ok(value) => Literal::string(value),
                Err(_) => return self.fail("token text is not UTF-8", fields + 4),
            }
        } else {
            let (low, high) = (u32_at!(b, fields) as u64, u32_at!(b, fields + 4) as u64);
            Literal::u64_unsuffixed(low | high << 32)
        };
        literal.set_span(span);
        self.trees.push(TokenTree::Literal(literal));
        true
    }
}

/// Rebuilds the output stream; an error says where and why the core's
/// output could not be read.
fn decode_output(output: &[u8], tables: &Tables) -> Result<TokenStream, String> {
    let end = output.len();
    let mut bytes = Vec::with_capacity(end + PADDING);
    bytes.extend_from_slice(output);
    bytes.resize(end + PADDING, 0);
    let mut d = Decoder {
        b: &bytes[..],
        end,
        p: 0,
        spans: &tables.spans[..],
        literals: &tables.literals[..],
        located: [(0, 0, Span::call_site()); 64],
        frames: Vec::with_capacity(16),
        trees: Vec::with_capacity(end / 12 + 1),
        what: "",
        at: 0,
    };
    while d.p < d.end {
        let ok = match d.b[d.p] {
            OPEN => d.open(),
            CLOSE => d.close(),
            IDENT => d.ident(),
            PUNCT => d.punct(),
            LITERAL => d.literal(),
            _ => d.fail("bad record tag", d.p),
        };
        if !ok {
            return Err(format!("{} at byte {}", d.what, d.at));
        }
    }
    if !d.frames.is_empty() {
        return Err(format!("unclosed group in token output at byte {end}"));
    }
    Ok(d.trees.into_iter().collect())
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
