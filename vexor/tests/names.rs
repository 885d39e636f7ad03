//! Fields and generic parameters named like the names the generated code
//! uses for itself: the formatter parameter, the message's locals, the
//! pattern bindings and the lifetimes of the generated methods. Each type
//! must compile and print as the same type with other names would.
// Backtrace fields need Rust 1.65: scripts/check-msrv leaves this file out.
#![allow(clippy::incompatible_msrv)]
#![allow(clippy::used_underscore_binding, non_snake_case)]
#![cfg_attr(feature = "provide", feature(error_generic_member_access))]

use std::backtrace::Backtrace;
use std::error::Error;
use std::fmt;
use std::io;

#[derive(Debug, vexor::Error)]
#[error("plain")]
pub struct PlainFormatter {
    __formatter: u8,
}

#[derive(Debug, vexor::Error)]
#[error("{__formatter} {} {next}", .__formatter, next = .__formatter + 1)]
pub struct ReadFormatter {
    __formatter: u8,
}

#[derive(Debug, vexor::Error)]
#[error(transparent)]
pub struct TransparentFormatter {
    __formatter: io::Error,
}

// Each local of the message beside a field that bears its name, which the
// explicit arguments read.
#[derive(Debug, vexor::Error)]
#[error(
    "{msg} {code:x} {ptr:p} | {} {} {}",
    .__display_msg, .__field_code, .__pointer_ptr
)]
pub struct Locals {
    msg: &'static str,
    code: u8,
    ptr: *const u8,
    __display_msg: u8,
    __field_code: u8,
    __pointer_ptr: u8,
}

// The lengthened local collides again.
#[derive(Debug, vexor::Error)]
#[error("{msg} {} {}", .__display_msg, .___display_msg)]
pub struct LocalsTwice {
    msg: &'static str,
    __display_msg: u8,
    ___display_msg: u8,
}

// The names of the provide method's own lifetime and parameter.
#[derive(Debug, vexor::Error)]
#[error("{request} {_request}")]
pub struct Request<'_request, '__request> {
    request: &'_request str,
    _request: &'__request str,
    #[source]
    source: io::Error,
    backtrace: Backtrace,
}

fn show(a: &u8, formatter: &mut fmt::Formatter) -> fmt::Result {
    write!(formatter, "shown {a}")
}

#[derive(Debug, vexor::Error)]
pub enum Variants<'_request> {
    #[error("plain")]
    Plain { __formatter: u8 },
    #[error("{__formatter} {}", .__formatter)]
    Read { __formatter: u8 },
    #[error(transparent)]
    Transparent { __formatter: io::Error },
    #[error(fmt = show)]
    Fmt { __formatter: u8 },
    #[error("{msg} {}", .__display_msg)]
    Locals {
        msg: &'static str,
        __display_msg: u8,
    },
    #[error("{request} {source} {backtrace:?} {transparent}")]
    Bindings {
        request: &'_request str,
        transparent: u8,
        #[source]
        source: io::Error,
        backtrace: Option<Backtrace>,
    },
}

fn io_error() -> io::Error {
    io::Error::new(io::ErrorKind::Other, "disk")
}

#[test]
fn colliding_names_print_as_any_other_name() {
    static BYTE: u8 = 0;
    let ptr: *const u8 = &BYTE;
    let cases: Vec<(Box<dyn Error>, String)> = vec![
        (Box::new(PlainFormatter { __formatter: 1 }), "plain".into()),
        (Box::new(ReadFormatter { __formatter: 2 }), "2 2 3".into()),
        (
            Box::new(TransparentFormatter {
                __formatter: io_error(),
            }),
            "disk".into(),
        ),
        (
            Box::new(Locals {
                msg: "m",
                code: 0x1f,
                ptr,
                __display_msg: 4,
                __field_code: 5,
                __pointer_ptr: 6,
            }),
            format!("m 1f {ptr:p} | 4 5 6"),
        ),
        (
            Box::new(LocalsTwice {
                msg: "m",
                __display_msg: 7,
                ___display_msg: 8,
            }),
            "m 7 8".into(),
        ),
        (
            Box::new(Request {
                request: "r",
                _request: "s",
                source: io_error(),
                backtrace: Backtrace::disabled(),
            }),
            "r s".into(),
        ),
        (Box::new(Variants::Plain { __formatter: 1 }), "plain".into()),
        (Box::new(Variants::Read { __formatter: 2 }), "2 2".into()),
        (
            Box::new(Variants::Transparent {
                __formatter: io_error(),
            }),
            "disk".into(),
        ),
        (Box::new(Variants::Fmt { __formatter: 3 }), "shown 3".into()),
        (
            Box::new(Variants::Locals {
                msg: "m",
                __display_msg: 4,
            }),
            "m 4".into(),
        ),
        (
            Box::new(Variants::Bindings {
                request: "r",
                transparent: 5,
                source: io_error(),
                backtrace: None,
            }),
            "r disk None 5".into(),
        ),
    ];
    for (error, want) in cases {
        assert_eq!(error.to_string(), want, "{error:?}");
    }
}

#[test]
fn colliding_names_keep_their_sources() {
    let request = Request {
        request: "r",
        _request: "s",
        source: io_error(),
        backtrace: Backtrace::disabled(),
    };
    let bindings = Variants::Bindings {
        request: "r",
        transparent: 5,
        source: io_error(),
        backtrace: None,
    };
    for error in [&request as &dyn Error, &bindings] {
        assert_eq!(error.source().unwrap().to_string(), "disk");
    }
}

#[cfg(feature = "provide")]
#[test]
fn the_provide_method_declares_a_lifetime_of_its_own() {
    let request = Request {
        request: "r",
        _request: "s",
        source: io_error(),
        backtrace: Backtrace::force_capture(),
    };
    assert!(std::error::request_ref::<Backtrace>(&request).is_some());
}
