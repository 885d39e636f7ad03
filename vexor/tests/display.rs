//! Messages: what `#[error("...")]` prints for each kind of placeholder and
//! explicit argument.

use std::path::{Path, PathBuf};

#[derive(Debug, vexor::Error)]
#[error("plain text")]
struct Plain;

// rustfmt would drop the comma.
#[rustfmt::skip]
#[derive(Debug, vexor::Error)]
#[error("trailing comma",)]
struct TrailingComma;

#[derive(Debug, vexor::Error)]
#[error("tuple {0} and {1}")]
struct Tuple(u8, &'static str);

#[derive(Debug, vexor::Error)]
#[error("name {name}, twice {name} and debug {name:?}")]
struct Named {
    name: String,
}

#[derive(Debug, vexor::Error)]
#[error("debug {x:?} / {x:#?}")]
struct Debugged {
    x: Option<&'static str>,
}

#[derive(Debug, vexor::Error)]
#[error("{code:#x} {code:X} {code:o} {code:#b} {code:08} {code}")]
struct Radix {
    code: u32,
}

#[derive(Debug, vexor::Error)]
#[error("{ratio:e} {ratio:E} {ratio:.2} {ratio:+}")]
struct Float {
    ratio: f64,
}

#[derive(Debug, vexor::Error)]
#[error("[{0:>8}] [{0:<8}] [{0:^8}] [{0:*^9}] [{1:>4}]")]
struct Aligned(&'static str, i32);

#[derive(Debug, vexor::Error)]
#[error("[{0:>width$}] [{0:.prec$}]", width = 6, prec = 2)]
struct WidthArg(&'static str);

#[derive(Debug, vexor::Error)]
#[error("{{literal}} {{{0}}} {{}} }}")]
struct Escaped(u8);

#[derive(Debug, vexor::Error)]
#[error("at {ptr:p}")]
struct Pointer {
    ptr: *const u8,
}

#[derive(Debug, vexor::Error)]
#[error("ref {r:p} padded [{r:>24p}]")]
struct RefPointer {
    r: &'static u8,
}

#[derive(Debug, vexor::Error)]
#[error("{} items, first {}, {n} more", .items.len(), .items[0], n = .items.len() - 1)]
struct MethodCall {
    items: Vec<&'static str>,
}

#[derive(Debug, vexor::Error)]
#[error("first {}, nested {}, sum {}", .0, .1.1, .0 + .1.0)]
struct Indexed(u32, (u32, u32));

#[derive(Debug, vexor::Error)]
#[error("limit {}", (.limit * 2))]
struct Parenthesised {
    limit: u32,
}

#[derive(Debug, vexor::Error)]
#[error("msg {msg}, other {other}", msg = "shadowed", other = .msg)]
struct ShadowedByArgument {
    msg: &'static str,
}

// An argument that happens to have the name the rewriting would give the
// local for `{msg}`.
#[derive(Debug, vexor::Error)]
#[error(
    "{msg} {__display_msg} {__field_msg} {msg:?}",
    __display_msg = 1,
    __field_msg = 2
)]
struct ArgumentNamedLikeLocal {
    msg: &'static str,
}

#[derive(Debug, vexor::Error)]
#[error("type {type}, match {match:?}, plain {plain}")]
struct RawIdentifiers {
    r#type: &'static str,
    r#match: u8,
    r#plain: char,
}

#[derive(Debug, vexor::Error)]
#[error("cannot open {path} ({path:?})")]
struct OpenFailed {
    path: PathBuf,
}

#[derive(Debug, vexor::Error)]
#[error("missing {path}")]
struct Missing<'a> {
    path: &'a Path,
}

#[derive(Debug, vexor::Error)]
#[error("{0} exists")]
struct Exists(Box<Path>);

const LIMIT: u32 = 64;

// `{LIMIT}` names no field: the formatting macro captures the constant.
#[derive(Debug, vexor::Error)]
#[error("{size} exceeds {LIMIT}")]
struct TooBig {
    size: u32,
}

#[derive(Debug, vexor::Error)]
#[error("debug of self: {self:?}")]
struct DebugSelf {
    a: u8,
}

// Non-ASCII field names get the locals, adapters and bounds of ASCII ones:
// `:p` prints the pointer in the field, and a path prints through display.
#[derive(Debug, vexor::Error)]
#[error("größe {größe} {größe:?}")]
struct NonAscii {
    größe: u32,
}

#[derive(Debug, vexor::Error)]
#[error("at {café:p}, file {größe} ({größe:?}), {é:>5}")]
struct NonAsciiAdapters {
    café: *const u8,
    größe: PathBuf,
    é: char,
}

// Widths and precisions taken from fields, by index and by name.
#[derive(Debug, vexor::Error)]
#[error("[{0:>1$}] [{0:.2$}] [{0:*^1$.2$}] [{3:01$}] width {1}")]
struct TupleCounts(&'static str, usize, usize, i32);

#[derive(Debug, vexor::Error)]
enum VariantCounts {
    #[error("[{0:<1$}]")]
    Tuple(&'static str, usize),
    #[error("[{text:>width$}] [{ratio:.digits$}] [{:>width$}]", .text.len())]
    Named {
        text: &'static str,
        width: usize,
        ratio: f64,
        digits: usize,
    },
}

// Beside explicit positional arguments an index still means an argument.
#[derive(Debug, vexor::Error)]
#[error("[{:>1$}]", .0, 4)]
struct CountFromArgument(&'static str, usize);

// A message from a macro's caller over fields the macro declares.
macro_rules! message_from_caller {
    ($name:ident, $message:literal) => {
        #[derive(Debug, vexor::Error)]
        #[error($message)]
        struct $name {
            text: &'static str,
            width: usize,
        }
    };
}

message_from_caller!(CallerCounts, "[{text:>width$}] [{text:.width$}]");

#[derive(Debug, vexor::Error)]
enum Shapes {
    #[error("unit")]
    Unit,
    #[error("tuple {0}/{1:?}")]
    Tuple(u8, &'static str),
    #[error("struct {a} {b:#x}")]
    Struct { a: bool, b: u16 },
    #[error("empty tuple")]
    EmptyTuple(),
    #[error("empty struct")]
    EmptyStruct {},
    #[error("arguments {} {}", .0 * 2, .1.len())]
    Args(u8, String),
}

#[test]
fn messages_render_their_placeholders() {
    let value = 9u8;
    static PINNED: u8 = 3;
    let cases: Vec<(String, String)> = vec![
        (Plain.to_string(), "plain text".into()),
        (TrailingComma.to_string(), "trailing comma".into()),
        (Tuple(7, "x").to_string(), "tuple 7 and x".into()),
        (
            Named { name: "n".into() }.to_string(),
            r#"name n, twice n and debug "n""#.into(),
        ),
        (
            Debugged { x: Some("q") }.to_string(),
            "debug Some(\"q\") / Some(\n    \"q\",\n)".into(),
        ),
        (
            Radix { code: 255 }.to_string(),
            "0xff FF 377 0b11111111 00000255 255".into(),
        ),
        (
            Float { ratio: 1234.5 }.to_string(),
            "1.2345e3 1.2345E3 1234.50 +1234.5".into(),
        ),
        (
            Aligned("ab", -3).to_string(),
            "[      ab] [ab      ] [   ab   ] [***ab****] [  -3]".into(),
        ),
        (WidthArg("abc").to_string(), "[   abc] [ab]".into()),
        (Escaped(5).to_string(), "{literal} {5} {} }".into()),
        (
            Pointer { ptr: &value }.to_string(),
            format!("at {:p}", &value as *const u8),
        ),
        (
            RefPointer { r: &PINNED }.to_string(),
            format!("ref {:p} padded [{:>24p}]", &PINNED, &PINNED),
        ),
        (
            MethodCall {
                items: vec!["a", "b", "c"],
            }
            .to_string(),
            "3 items, first a, 2 more".into(),
        ),
        (
            Indexed(1, (20, 30)).to_string(),
            "first 1, nested 30, sum 21".into(),
        ),
        (Parenthesised { limit: 4 }.to_string(), "limit 8".into()),
        (
            ShadowedByArgument { msg: "field" }.to_string(),
            "msg shadowed, other field".into(),
        ),
        (
            ArgumentNamedLikeLocal { msg: "m" }.to_string(),
            r#"m 1 2 "m""#.into(),
        ),
        (
            RawIdentifiers {
                r#type: "t",
                r#match: 4,
                r#plain: 'p',
            }
            .to_string(),
            "type t, match 4, plain p".into(),
        ),
        (
            OpenFailed {
                path: PathBuf::from("dir/a.toml"),
            }
            .to_string(),
            r#"cannot open dir/a.toml ("dir/a.toml")"#.into(),
        ),
        (
            Missing {
                path: Path::new("/etc/x"),
            }
            .to_string(),
            "missing /etc/x".into(),
        ),
        (Exists(Path::new("b").into()).to_string(), "b exists".into()),
        (TooBig { size: 65 }.to_string(), "65 exceeds 64".into()),
        (
            DebugSelf { a: 2 }.to_string(),
            "debug of self: DebugSelf { a: 2 }".into(),
        ),
        (NonAscii { größe: 3 }.to_string(), "größe 3 3".into()),
        (
            NonAsciiAdapters {
                café: std::ptr::null(),
                größe: PathBuf::from("a/b.txt"),
                é: 'é',
            }
            .to_string(),
            format!(
                "at {:p}, file a/b.txt ({:?}), {:>5}",
                std::ptr::null::<u8>(),
                PathBuf::from("a/b.txt"),
                'é'
            ),
        ),
        (
            TupleCounts("abcdef", 8, 2, -7).to_string(),
            format!(
                "[{0:>1$}] [{0:.2$}] [{0:*^1$.2$}] [{3:01$}] width {1}",
                "abcdef", 8, 2, -7
            ),
        ),
        (VariantCounts::Tuple("ab", 4).to_string(), "[ab  ]".into()),
        (
            VariantCounts::Named {
                text: "xyz",
                width: 5,
                ratio: 1.23456,
                digits: 2,
            }
            .to_string(),
            "[  xyz] [1.23] [    3]".into(),
        ),
        (CountFromArgument("ab", 9).to_string(), "[  ab]".into()),
        (
            CallerCounts {
                text: "abc",
                width: 2,
            }
            .to_string(),
            "[abc] [ab]".into(),
        ),
        (Shapes::Unit.to_string(), "unit".into()),
        (Shapes::Tuple(1, "t").to_string(), r#"tuple 1/"t""#.into()),
        (
            Shapes::Struct { a: true, b: 171 }.to_string(),
            "struct true 0xab".into(),
        ),
        (Shapes::EmptyTuple().to_string(), "empty tuple".into()),
        (Shapes::EmptyStruct {}.to_string(), "empty struct".into()),
        (
            Shapes::Args(21, "four".into()).to_string(),
            "arguments 42 4".into(),
        ),
    ];
    for (got, want) in cases {
        assert_eq!(got, want);
    }
}
