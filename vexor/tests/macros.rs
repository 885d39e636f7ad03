//! Error types written by `macro_rules!` macros: the derive sees tokens from
//! the macro's definition and from its caller, with their own hygiene.
// Backtrace fields need Rust 1.65: scripts/check-msrv leaves this file out.
#![allow(clippy::incompatible_msrv)]
#![cfg_attr(feature = "provide", feature(error_generic_member_access))]

use std::backtrace::Backtrace;
use std::error::Error;
use std::fmt;
use std::num::ParseIntError;

// Everything written inside the macro; only the name and types come in.
macro_rules! error_with_fields {
    ($name:ident, $($ty:ty),*) => {
        #[derive(Debug, vexor::Error)]
        #[error("inside {0} {1:?}")]
        struct $name($($ty),*);
    };
}

error_with_fields!(PositionalInside, u8, &'static str);

macro_rules! error_with_source {
    ($name:ident, $source:ty) => {
        #[derive(Debug, vexor::Error)]
        #[error("inside {context}")]
        struct $name {
            context: &'static str,
            #[source]
            cause: $source,
        }
    };
}

error_with_source!(SourceInside, std::num::ParseIntError);

// The field names come from the caller, the message from the definition.
macro_rules! error_with_field_name {
    ($name:ident, $field:ident) => {
        #[derive(Debug, vexor::Error)]
        #[error("field {}", .$field)]
        struct $name {
            $field: u16,
        }
    };
}

error_with_field_name!(FieldFromCaller, port);

#[test]
fn messages_of_macro_written_types() {
    let source = SourceInside {
        context: "ctx",
        cause: "x".parse::<u8>().unwrap_err(),
    };
    let cases = [
        (PositionalInside(3, "i").to_string(), r#"inside 3 "i""#),
        (source.to_string(), "inside ctx"),
        (FieldFromCaller { port: 80 }.to_string(), "field 80"),
    ];
    for (got, want) in cases {
        assert_eq!(got, want);
    }
    assert_eq!(
        source.source().unwrap().to_string(),
        "invalid digit found in string"
    );
}

// ---- Every mix of macro-written and caller-written tokens ----
//
// Locals (`self`, the pattern bindings, the message's locals) are hygienic
// in `macro_rules!`; each shape below puts a binding and its uses on
// different sides of the macro boundary.

fn parse_error() -> ParseIntError {
    "x".parse::<u8>().unwrap_err()
}

fn io_error() -> std::io::Error {
    std::io::Error::new(std::io::ErrorKind::Other, "disk")
}

fn show_pair(a: &u8, b: &u8, formatter: &mut fmt::Formatter) -> fmt::Result {
    write!(formatter, "pair {a}+{b}")
}

static BYTE: u8 = 7;
const LIMIT: u32 = 10;

// The derive is the macro's; every other token is the caller's.
macro_rules! derive_error {
    ($($item:tt)*) => {
        #[derive(Debug, vexor::Error)]
        $($item)*
    };
}

derive_error! {
    #[error("bad code {code} in {path:?} (limit {LIMIT})")]
    pub struct CallerNamed {
        code: u8,
        path: String,
        #[source]
        cause: ParseIntError,
    }
}

derive_error! {
    pub enum CallerEnum {
        #[error("io: {0}")]
        Io(#[from] std::io::Error),
        #[error("args {} {x} {:?}", .0, .1, x = .0 + 1)]
        Args(u8, &'static str),
        #[error("pointer {ptr:p}")]
        Pointer { ptr: &'static u8 },
        #[error("maybe {code:?}")]
        Maybe { code: u8, source: Option<ParseIntError> },
        #[error(transparent)]
        Parse(#[from] ParseIntError),
        #[error(fmt = show_pair)]
        Pair(u8, u8),
    }
}

derive_error! {
    #[error("traced {0}")]
    pub struct CallerTraced(#[from] ParseIntError, Backtrace);
}

derive_error! {
    #[error(transparent)]
    pub struct CallerTransparent {
        #[from]
        inner: CallerNamed,
    }
}

// An enum-level message, inherited by each variant.
derive_error! {
    #[error("inherited {0}")]
    pub enum CallerInherited {
        Small(u8),
        Parse(#[from] ParseIntError),
    }
}

// Everything but the names is the macro's.
macro_rules! written_inside {
    ($name:ident) => {
        #[derive(Debug, vexor::Error)]
        pub enum $name {
            #[error("io {0}")]
            Io(#[from] std::io::Error),
            #[error("code {code:?} / {}", .code)]
            Code {
                code: u8,
                #[source]
                cause: Option<ParseIntError>,
                backtrace: Backtrace,
            },
            #[error(transparent)]
            Parse(#[from] ParseIntError),
        }
    };
}

written_inside!(InsideEnum);

// Messages from the caller, fields from the macro: a literal fragment ...
macro_rules! message_literal {
    ($name:ident { $($variant:ident($ty:ty) = $message:literal,)* }) => {
        #[derive(Debug, vexor::Error)]
        pub enum $name {
            $(#[error($message)] $variant(#[from] $ty),)*
        }
    };
    ($name:ident, $message:literal) => {
        #[derive(Debug, vexor::Error)]
        #[error($message)]
        pub struct $name {
            code: u8,
            #[source]
            cause: ParseIntError,
        }
    };
}

message_literal!(LiteralEnum {
    Io(std::io::Error) = "io: {0}",
    Fmt(fmt::Error) = "fmt: {0:?}",
});
message_literal!(LiteralStruct, "code {code} {code:?} {code:x}");

// ... whole attributes ...
macro_rules! message_meta {
    ($(#[$meta:meta])* $name:ident) => {
        #[derive(Debug, vexor::Error)]
        $(#[$meta])*
        pub struct $name(#[from] ParseIntError, Backtrace);
    };
}

message_meta!(
    #[error("meta {0}")]
    MetaStruct
);

// ... or the attribute's tokens, explicit arguments included.
macro_rules! message_tokens {
    ($name:ident: $($message:tt)*) => {
        #[derive(Debug, vexor::Error)]
        #[error($($message)*)]
        pub struct $name {
            code: u8,
            pointer: &'static u8,
            source: Option<ParseIntError>,
        }
    };
}

message_tokens!(TokensStruct: "{} {pointer:p} {code:?} {twice}", .code, twice = .code * 2);

// Field names from the caller, the message and attributes from the macro.
macro_rules! caller_fields {
    ($name:ident { $code:ident, $cause:ident }) => {
        #[derive(Debug, vexor::Error)]
        #[error("fields {} {:?}", .$code, .$cause)]
        pub struct $name {
            $code: u8,
            #[source]
            $cause: ParseIntError,
        }
    };
    ($name:ident { #[from] $cause:ident, $trace:ident }) => {
        #[derive(Debug, vexor::Error)]
        #[error("converted {:?}", .$cause)]
        pub struct $name {
            #[from]
            $cause: ParseIntError,
            $trace: Backtrace,
        }
    };
    ($name:ident($($ty:ty),*)) => {
        #[derive(Debug, vexor::Error)]
        #[error("tuple {} {}", .0, .1)]
        pub struct $name($($ty),*);
    };
}

caller_fields!(CallerFieldNames { code, cause });
caller_fields!(CallerConverted {
    #[from]
    cause,
    trace
});
caller_fields!(CallerTuple(u8, u16));

// A field named `source` by the caller is the source by its name.
macro_rules! named_source {
    ($name:ident, $source:ident) => {
        #[derive(Debug, vexor::Error)]
        #[error("named source")]
        pub struct $name {
            $source: ParseIntError,
        }
    };
}

named_source!(NamedSource, source);

// A macro that writes the item through another macro.
macro_rules! relay {
    ($name:ident, $message:literal) => {
        message_literal!($name, $message);
    };
    ($($item:tt)*) => {
        derive_error!($($item)*);
    };
}

relay!(RelayedStruct, "relayed {code}");
relay! {
    #[error("relayed enum {} {}", .0, .0 + 1)]
    pub enum RelayedEnum {
        One(u8),
    }
}

fn source_text(error: &dyn Error) -> Option<String> {
    error.source().map(ToString::to_string)
}

fn from_parse<E: From<ParseIntError>>() -> Result<(), E> {
    "x".parse::<u8>()?;
    Ok(())
}

#[test]
fn messages_through_every_macro_shape() {
    let pointer = CallerEnum::Pointer { ptr: &BYTE };
    let cases: Vec<(Box<dyn Error>, String)> = vec![
        (
            Box::new(CallerNamed {
                code: 4,
                path: "a".into(),
                cause: parse_error(),
            }),
            r#"bad code 4 in "a" (limit 10)"#.into(),
        ),
        (Box::new(CallerEnum::Io(io_error())), "io: disk".into()),
        (Box::new(CallerEnum::Args(2, "q")), r#"args 2 3 "q""#.into()),
        (
            Box::new(pointer),
            format!("pointer {:p}", &BYTE as &'static u8),
        ),
        (
            Box::new(CallerEnum::Maybe {
                code: 5,
                source: None,
            }),
            "maybe 5".into(),
        ),
        (
            Box::new(CallerEnum::Parse(parse_error())),
            "invalid digit found in string".into(),
        ),
        (Box::new(CallerEnum::Pair(1, 2)), "pair 1+2".into()),
        (
            Box::new(from_parse::<CallerTraced>().unwrap_err()),
            "traced invalid digit found in string".into(),
        ),
        (Box::new(CallerInherited::Small(9)), "inherited 9".into()),
        (Box::new(InsideEnum::Io(io_error())), "io disk".into()),
        (
            Box::new(InsideEnum::Code {
                code: 6,
                cause: None,
                backtrace: Backtrace::disabled(),
            }),
            "code 6 / 6".into(),
        ),
        (Box::new(LiteralEnum::Fmt(fmt::Error)), "fmt: Error".into()),
        (
            Box::new(LiteralStruct {
                code: 26,
                cause: parse_error(),
            }),
            "code 26 26 1a".into(),
        ),
        (
            Box::new(from_parse::<MetaStruct>().unwrap_err()),
            "meta invalid digit found in string".into(),
        ),
        (
            Box::new(TokensStruct {
                code: 8,
                pointer: &BYTE,
                source: None,
            }),
            format!("8 {:p} 8 16", &BYTE as &'static u8),
        ),
        (
            Box::new(CallerFieldNames {
                code: 13,
                cause: parse_error(),
            }),
            "fields 13 ParseIntError { kind: InvalidDigit }".into(),
        ),
        (
            Box::new(from_parse::<CallerConverted>().unwrap_err()),
            "converted ParseIntError { kind: InvalidDigit }".into(),
        ),
        (Box::new(CallerTuple(1, 2)), "tuple 1 2".into()),
        (
            Box::new(RelayedStruct {
                code: 11,
                cause: parse_error(),
            }),
            "relayed 11".into(),
        ),
        (Box::new(RelayedEnum::One(12)), "relayed enum 12 13".into()),
    ];
    for (error, want) in cases {
        assert_eq!(error.to_string(), want, "{error:?}");
    }
}

#[test]
fn sources_and_conversions_through_every_macro_shape() {
    let parse = Some(parse_error().to_string());
    let transparent = CallerTransparent::from(CallerNamed {
        code: 1,
        path: String::new(),
        cause: parse_error(),
    });
    let cases: Vec<(Box<dyn Error>, Option<String>)> = vec![
        (Box::new(transparent), parse.clone()),
        (Box::new(CallerEnum::from(io_error())), Some("disk".into())),
        (
            Box::new(CallerEnum::Maybe {
                code: 0,
                source: Some(parse_error()),
            }),
            parse.clone(),
        ),
        (
            Box::new(CallerEnum::Maybe {
                code: 0,
                source: None,
            }),
            None,
        ),
        (Box::new(CallerEnum::Pair(0, 0)), None),
        // Transparent: the wrapped error's own source, which has none.
        (Box::new(from_parse::<CallerEnum>().unwrap_err()), None),
        (
            Box::new(from_parse::<CallerTraced>().unwrap_err()),
            parse.clone(),
        ),
        (
            Box::new(from_parse::<CallerInherited>().unwrap_err()),
            parse.clone(),
        ),
        (
            Box::new(InsideEnum::Code {
                code: 0,
                cause: Some(parse_error()),
                backtrace: Backtrace::disabled(),
            }),
            parse.clone(),
        ),
        (Box::new(InsideEnum::from(io_error())), Some("disk".into())),
        (Box::new(LiteralEnum::from(io_error())), Some("disk".into())),
        (
            Box::new(LiteralEnum::from(fmt::Error)),
            Some("an error occurred when formatting an argument".into()),
        ),
        (
            Box::new(from_parse::<MetaStruct>().unwrap_err()),
            parse.clone(),
        ),
        (
            Box::new(TokensStruct {
                code: 0,
                pointer: &BYTE,
                source: Some(parse_error()),
            }),
            parse.clone(),
        ),
        (
            Box::new(CallerFieldNames {
                code: 0,
                cause: parse_error(),
            }),
            parse.clone(),
        ),
        (
            Box::new(from_parse::<CallerConverted>().unwrap_err()),
            parse.clone(),
        ),
        (
            Box::new(NamedSource {
                source: parse_error(),
            }),
            parse.clone(),
        ),
        (
            Box::new(RelayedStruct {
                code: 0,
                cause: parse_error(),
            }),
            parse.clone(),
        ),
        (Box::new(RelayedEnum::One(0)), None),
    ];
    for (error, want) in cases {
        assert_eq!(source_text(&*error), want, "{error:?}");
    }
}

// The backtrace that a `From` conversion captured is offered through the
// derived `provide`, whichever side wrote the field or the `self` it is read
// through.
#[cfg(feature = "provide")]
#[test]
fn backtraces_through_every_macro_shape() {
    use std::error::request_ref;
    let errors: Vec<Box<dyn Error>> = vec![
        Box::new(from_parse::<CallerTraced>().unwrap_err()),
        Box::new(from_parse::<MetaStruct>().unwrap_err()),
        Box::new(from_parse::<CallerConverted>().unwrap_err()),
        Box::new(InsideEnum::Code {
            code: 0,
            cause: Some(parse_error()),
            backtrace: Backtrace::force_capture(),
        }),
    ];
    for error in errors {
        assert!(request_ref::<Backtrace>(&*error).is_some(), "{error:?}");
    }
}
