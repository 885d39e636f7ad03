//! `provide` forwarding; only where the compiler has generic member access.
#![cfg(vexor_provide)]
#![cfg_attr(vexor_provide, feature(error_generic_member_access))]

use core::error::{request_ref, request_value, Request};
use std::error::Error;
use std::fmt;
use vexor::__private::{Backtrace, VexorProvide as _};

#[derive(Debug)]
struct Inner {
    backtrace: Backtrace,
}

impl fmt::Display for Inner {
    fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
        formatter.write_str("inner")
    }
}

impl Error for Inner {
    fn provide<'a>(&'a self, request: &mut Request<'a>) {
        request
            .provide_ref::<Backtrace>(&self.backtrace)
            .provide_value::<u32>(7);
    }
}

// A source held the ways generated code reaches it: by value, boxed as an
// error object, and optional.
#[derive(Debug)]
struct Outer {
    plain: Inner,
    boxed: Box<dyn Error + Send + Sync>,
    optional: Option<Inner>,
    which: u8,
}

impl fmt::Display for Outer {
    fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
        formatter.write_str("outer")
    }
}

impl Error for Outer {
    fn provide<'a>(&'a self, request: &mut Request<'a>) {
        match self.which {
            0 => self.plain.vexor_provide(request),
            1 => self.boxed.vexor_provide(request),
            _ => {
                if let Some(source) = &self.optional {
                    source.vexor_provide(request);
                }
            }
        }
    }
}

fn inner() -> Inner {
    Inner {
        backtrace: Backtrace::capture(),
    }
}

#[test]
fn vexor_provide_forwards_to_the_source() {
    for which in 0..3 {
        let outer = Outer {
            plain: inner(),
            boxed: Box::new(inner()),
            optional: Some(inner()),
            which,
        };
        assert!(request_ref::<Backtrace>(&outer).is_some(), "{which}");
        assert_eq!(request_value::<u32>(&outer), Some(7), "{which}");
    }
    let empty = Outer {
        plain: inner(),
        boxed: Box::new(inner()),
        optional: None,
        which: 2,
    };
    assert!(request_ref::<Backtrace>(&empty).is_none());
}
