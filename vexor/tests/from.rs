//! `#[from]`: the generated `From` impls, `?`, optional from fields and the
//! backtrace a conversion captures.
// Backtrace fields (Rust 1.65) and `black_box` (1.66): scripts/check-msrv
// leaves this file out.
#![allow(clippy::incompatible_msrv)]
#![cfg_attr(feature = "provide", feature(error_generic_member_access))]

use std::backtrace::Backtrace;
use std::error::Error;
use std::fmt::Write as _;
use std::io;
use std::num::{ParseFloatError, ParseIntError};
use std::str::Utf8Error;

#[derive(Debug, vexor::Error)]
#[error("i/o failed")]
struct IoFailed {
    #[from]
    source: io::Error,
}

#[derive(Debug, vexor::Error)]
#[error("bad number")]
struct BadNumber(#[from] ParseIntError);

// `#[from]` and `#[source]` on one field.
#[derive(Debug, vexor::Error)]
#[error("bad float")]
struct BadFloat {
    #[from]
    #[source]
    cause: ParseFloatError,
}

#[derive(Debug, vexor::Error)]
#[error("maybe utf-8")]
struct MaybeUtf8 {
    #[from]
    source: Option<Utf8Error>,
}

#[derive(Debug, vexor::Error)]
#[error("captured")]
struct Captured {
    #[from]
    source: io::Error,
    backtrace: Backtrace,
}

#[derive(Debug, vexor::Error)]
#[error("captured optionally")]
struct CapturedOptionally {
    #[from]
    source: ParseIntError,
    #[backtrace]
    trace: Option<Backtrace>,
}

// The from field is its own backtrace: the conversion fills only it.
#[derive(Debug, vexor::Error)]
#[error("forwarded")]
struct ForwardedBacktrace {
    #[from]
    #[backtrace]
    source: IoFailed,
}

#[derive(Debug, vexor::Error)]
enum Everything {
    #[error("io")]
    Io(#[from] io::Error),
    #[error("int {0}")]
    Int(#[from] ParseIntError),
    #[error("float")]
    Float {
        #[from]
        source: ParseFloatError,
        backtrace: Backtrace,
    },
    #[error("utf-8")]
    Utf8(#[from] Option<Utf8Error>),
    #[error(transparent)]
    Fmt(#[from] std::fmt::Error),
    #[error("nested")]
    Nested(#[from] BadNumber),
}

fn parse_int(text: &str) -> Result<i64, BadNumber> {
    Ok(text.parse::<i64>()?)
}

fn read_missing() -> Result<Vec<u8>, IoFailed> {
    Ok(std::fs::read("/nonexistent/vexor/from-test")?)
}

fn run(step: u8) -> Result<(), Everything> {
    match step {
        0 => Err(io::Error::new(io::ErrorKind::NotFound, "gone"))?,
        1 => {
            "z".parse::<u8>()?;
        }
        2 => {
            "1.x".parse::<f32>()?;
        }
        3 => {
            std::str::from_utf8(invalid_utf8(&[0xff]))?;
        }
        4 => {
            let mut out = String::new();
            write!(out, "{}", Failing)?;
        }
        5 => {
            parse_int("q")?;
        }
        _ => {}
    }
    Ok(())
}

/// Bytes the compiler does not see are invalid UTF-8 (it warns about literals).
fn invalid_utf8(bytes: &[u8]) -> &[u8] {
    std::hint::black_box(bytes)
}

/// Displays as an error, making `write!` fail.
struct Failing;

impl std::fmt::Display for Failing {
    fn fmt(&self, _: &mut std::fmt::Formatter) -> std::fmt::Result {
        Err(std::fmt::Error)
    }
}

#[test]
fn question_mark_converts_through_from() {
    let error = parse_int("x1").unwrap_err();
    assert_eq!(error.0, "x1".parse::<i64>().unwrap_err());
    assert_eq!(
        error.source().unwrap().to_string(),
        "invalid digit found in string"
    );
    assert_eq!(parse_int("12").unwrap(), 12);

    let error = read_missing().unwrap_err();
    assert_eq!(error.source.kind(), io::ErrorKind::NotFound);
    assert!(error.source().unwrap().is::<io::Error>());

    let error = BadFloat::from("".parse::<f64>().unwrap_err());
    assert_eq!(error.cause, "".parse::<f64>().unwrap_err());
    assert!(error.source().unwrap().is::<ParseFloatError>());
}

#[test]
fn optional_from_fields_convert_the_inner_error() {
    let utf8 = std::str::from_utf8(invalid_utf8(&[b'a', 0xc0])).unwrap_err();
    let error = MaybeUtf8::from(utf8);
    assert_eq!(error.source, Some(utf8));
    assert!(error.source().unwrap().is::<Utf8Error>());
    let error: Everything = utf8.into();
    assert!(matches!(error, Everything::Utf8(Some(e)) if e == utf8));
}

#[test]
fn conversions_fill_the_backtrace_field() {
    let error = Captured::from(io::Error::other("with trace"));
    assert_eq!(error.source.to_string(), "with trace");
    // Whether frames were captured depends on RUST_BACKTRACE; the field is
    // always a fresh capture of this thread's stack.
    let _ = error.backtrace.status();

    let error = CapturedOptionally::from("-".parse::<u32>().unwrap_err());
    assert!(error.trace.is_some());
    assert!(error.source().unwrap().is::<ParseIntError>());

    let error = ForwardedBacktrace::from(IoFailed::from(io::Error::other("deep")));
    assert_eq!(error.source.source.to_string(), "deep");
    assert_eq!(error.source().unwrap().to_string(), "i/o failed");
}

#[test]
fn every_enum_conversion_lands_in_its_variant() {
    let messages: Vec<String> = (0..7)
        .filter_map(|step| run(step).err())
        .map(|error| {
            let source = error.source().map(|s| s.to_string());
            format!("{error} <- {source:?}")
        })
        .collect();
    assert_eq!(
        messages,
        [
            r#"io <- Some("gone")"#,
            r#"int invalid digit found in string <- Some("invalid digit found in string")"#,
            r#"float <- Some("invalid float literal")"#,
            r#"utf-8 <- Some("invalid utf-8 sequence of 1 bytes from index 0")"#,
            // Transparent: the fmt::Error's message, and its (absent) source.
            "an error occurred when formatting an argument <- None",
            r#"nested <- Some("bad number")"#,
        ]
    );
    assert!(matches!(run(2), Err(Everything::Float { .. })));
    assert!(run(9).is_ok());
}
