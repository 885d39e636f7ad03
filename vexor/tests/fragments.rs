//! One set of error types, written through each kind of `macro_rules!`
//! fragment. The compiler hands most fragments to the derive inside
//! invisible groups; each type must behave as the same tokens written out:
//! `Option` sources and conversions, backtrace fields beside `#[from]`, and
//! the bounds inferred for generic parameters.
// Backtrace fields need Rust 1.65: scripts/check-msrv leaves this file out.
#![allow(clippy::incompatible_msrv)]
#![cfg_attr(feature = "provide", feature(error_generic_member_access))]

use std::backtrace::Backtrace;
use std::error::Error;
use std::io;

// The types, from the tokens for an optional source, a backtrace, and the
// generic parameters as the field types name them; each macro below decides
// how those tokens are captured before they are passed on.
macro_rules! shapes {
    ($module:ident, [$($opt:tt)*], [$($trace:tt)*], [$($t:tt)*], [$($u:tt)*]) => {
        mod $module {
            use super::*;

            #[derive(Debug, vexor::Error)]
            #[error("optional source")]
            pub struct OptionalSource {
                #[source]
                pub cause: $($opt)*,
            }

            #[derive(Debug, vexor::Error)]
            #[error("optional from")]
            pub struct OptionalFrom {
                #[from]
                pub cause: $($opt)*,
            }

            #[derive(Debug, vexor::Error)]
            #[error("traced")]
            pub struct Traced {
                #[from]
                pub cause: io::Error,
                pub trace: $($trace)*,
            }

            #[derive(Debug, vexor::Error)]
            #[error("value {value}")]
            pub struct Generic<T, U> {
                pub value: $($t)*,
                #[source]
                pub cause: Option<$($u)*>,
            }

            #[derive(Debug, vexor::Error)]
            pub enum Variants<T, U> {
                #[error("optional {0:?}")]
                Optional(#[source] $($opt)*),
                #[error("value {0}")]
                Value($($t)*),
                #[error(transparent)]
                Transparent($($u)*),
                #[error("converted")]
                Converted(#[from] $($opt)*),
            }
        }
    };
}

macro_rules! through_ty {
    ($module:ident, $opt:ty, $trace:ty, $t:ty, $u:ty) => {
        shapes!($module, [$opt], [$trace], [$t], [$u]);
    };
}

macro_rules! through_path {
    ($module:ident, $opt:path, $trace:path, $t:path, $u:path) => {
        shapes!($module, [$opt], [$trace], [$t], [$u]);
    };
}

// An identifier fragment names a type alone; `Option<...>` around it is
// the macro's.
macro_rules! through_ident {
    ($module:ident, $opt:ident, $trace:ident, $t:ident, $u:ident) => {
        shapes!($module, [Option<$opt>], [$trace], [$t], [$u]);
    };
}

macro_rules! through_tt {
    ($module:ident, [$($opt:tt)*], $trace:tt, $t:tt, $u:tt) => {
        shapes!($module, [$($opt)*], [$trace], [$t], [$u]);
    };
}

through_ty!(by_ty, Option<io::Error>, Backtrace, T, U);
through_path!(
    by_path,
    std::option::Option<io::Error>,
    std::backtrace::Backtrace,
    T,
    U
);
through_ident!(by_ident, IoError, Backtrace, T, U);
through_tt!(by_tt, [Option<io::Error>], Backtrace, T, U);

type IoError = io::Error;

// The kinds that cannot stand for a type carry the message, its arguments
// and the attributes into the same shapes.
macro_rules! through_expr {
    ($module:ident, $arg:expr, $len:expr) => {
        mod $module {
            #[derive(Debug, vexor::Error)]
            #[error("expr {} {x} {}", $arg, .bytes.len(), x = $arg + 1)]
            pub struct Message<T> {
                pub bytes: [u8; $len],
                #[source]
                pub cause: Option<T>,
            }
        }
    };
}

macro_rules! through_literal {
    ($module:ident, $message:literal, $arg:literal) => {
        mod $module {
            use super::*;

            #[derive(Debug, vexor::Error)]
            #[error($message, $arg)]
            pub struct Message<T> {
                pub value: T,
                #[source]
                pub cause: Option<io::Error>,
            }
        }
    };
}

macro_rules! through_meta {
    ($module:ident, #[$display:meta], #[$from:meta], #[$source:meta]) => {
        mod $module {
            use super::*;

            #[derive(Debug, vexor::Error)]
            #[$display]
            pub struct Message<T> {
                #[$source]
                pub cause: Option<T>,
                pub trace: Backtrace,
            }

            #[derive(Debug, vexor::Error)]
            #[$display]
            pub struct Converted {
                #[$from]
                pub cause: Option<io::Error>,
                pub trace: Backtrace,
            }
        }
    };
}

through_expr!(by_expr, 40, 2);
through_literal!(by_literal, "literal {value} {}", "arg");
through_meta!(by_meta, #[error("meta")], #[from], #[source]);

fn io_error() -> io::Error {
    io::Error::new(io::ErrorKind::Other, "disk")
}

fn source_text(error: &dyn Error) -> Option<String> {
    error.source().map(ToString::to_string)
}

// What every set of shapes must give: (message, source) per value.
macro_rules! check_shapes {
    ($module:ident) => {{
        use $module::*;
        let disk = Some("disk".to_string());
        let errors: Vec<(Box<dyn Error>, &str, Option<String>)> = vec![
            (
                Box::new(OptionalSource {
                    cause: Some(io_error()),
                }),
                "optional source",
                disk.clone(),
            ),
            (
                Box::new(OptionalSource { cause: None }),
                "optional source",
                None,
            ),
            (
                Box::new(OptionalFrom::from(io_error())),
                "optional from",
                disk.clone(),
            ),
            (Box::new(Traced::from(io_error())), "traced", disk.clone()),
            (
                Box::new(Generic::<u8, io::Error> {
                    value: 7,
                    cause: Some(io_error()),
                }),
                "value 7",
                disk.clone(),
            ),
            (
                Box::new(Variants::<u8, io::Error>::Optional(None)),
                "optional None",
                None,
            ),
            (
                Box::new(Variants::<u8, io::Error>::Value(8)),
                "value 8",
                None,
            ),
            (
                Box::new(Variants::<u8, io::Error>::Transparent(io_error())),
                "disk",
                None,
            ),
            (
                Box::new(Variants::<u8, io::Error>::from(io_error())),
                "converted",
                disk.clone(),
            ),
        ];
        for (error, message, source) in errors {
            assert_eq!(error.to_string(), message, stringify!($module));
            assert_eq!(source_text(&*error), source, stringify!($module));
        }
        let traced = Traced::from(io_error());
        let _: &Backtrace = &traced.trace;
    }};
}

#[test]
fn types_through_type_fragments() {
    check_shapes!(by_ty);
    check_shapes!(by_path);
    check_shapes!(by_ident);
    check_shapes!(by_tt);
}

#[test]
fn messages_and_attributes_through_the_other_fragments() {
    let expr = by_expr::Message::<io::Error> {
        bytes: [0; 2],
        cause: Some(io_error()),
    };
    let literal = by_literal::Message {
        value: 'v',
        cause: None,
    };
    let meta = by_meta::Message::<io::Error> {
        cause: Some(io_error()),
        trace: Backtrace::disabled(),
    };
    let converted = by_meta::Converted::from(io_error());
    let cases: [(&dyn Error, &str, Option<&str>); 4] = [
        (&expr, "expr 40 41 2", Some("disk")),
        (&literal, "literal v arg", None),
        (&meta, "meta", Some("disk")),
        (&converted, "meta", Some("disk")),
    ];
    for (error, message, source) in cases {
        assert_eq!(error.to_string(), message);
        assert_eq!(source_text(error).as_deref(), source);
    }
}

#[cfg(feature = "provide")]
#[test]
fn backtraces_through_fragments() {
    let traced: [&dyn Error; 4] = [
        &by_ty::Traced::from(io_error()),
        &by_path::Traced::from(io_error()),
        &by_ident::Traced::from(io_error()),
        &by_tt::Traced::from(io_error()),
    ];
    for error in traced {
        assert!(std::error::request_ref::<Backtrace>(error).is_some());
    }
}
