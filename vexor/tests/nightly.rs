//! `provide` forwarding; only with the feature `provide`, which the tests
//! take to mean a compiler with generic member access (a nightly one).
#![cfg(feature = "provide")]
#![feature(error_generic_member_access)]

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

// ---- What derived `provide` methods offer ----

/// The backtrace `error` provides, if any.
fn provided(error: &dyn Error) -> Option<&Backtrace> {
    request_ref::<Backtrace>(error)
}

/// Whether `error` provides exactly the backtrace stored at `field`.
fn provides(error: &dyn Error, field: &Backtrace) -> bool {
    provided(error).is_some_and(|b| std::ptr::eq(b, field))
}

/// A source without a backtrace of its own.
#[derive(Debug, vexor::Error)]
#[error("plain")]
struct Plain;

#[derive(Debug, vexor::Error)]
#[error("own")]
struct Own {
    backtrace: Backtrace,
}

#[derive(Debug, vexor::Error)]
#[error("marked")]
struct Marked {
    #[backtrace]
    trace: Backtrace,
}

#[derive(Debug, vexor::Error)]
#[error("optional")]
struct Optional {
    // An optional backtrace is found only by its attribute.
    #[backtrace]
    backtrace: Option<Backtrace>,
}

// The source is asked first: its backtrace, and everything else it
// provides, wins over the own one.
#[derive(Debug, vexor::Error)]
#[error("source first")]
struct SourceFirst {
    #[source]
    inner: Inner,
    backtrace: Backtrace,
}

#[derive(Debug, vexor::Error)]
#[error("source lacks one")]
struct SourceLacksOne {
    #[source]
    inner: Plain,
    backtrace: Backtrace,
}

#[derive(Debug, vexor::Error)]
#[error("optional source")]
struct OptionalSource {
    #[source]
    inner: Option<Inner>,
    backtrace: Backtrace,
}

#[derive(Debug, vexor::Error)]
#[error("forwarded")]
struct Forwarded {
    #[source]
    #[backtrace]
    inner: Inner,
}

#[derive(Debug, vexor::Error)]
#[error("converted")]
struct Converted {
    #[from]
    #[backtrace]
    source: Inner,
}

#[derive(Debug, vexor::Error)]
#[error("captured")]
struct Captured {
    #[from]
    source: std::io::Error,
    backtrace: Backtrace,
}

// Without a backtrace field nothing is provided, even by the source.
#[derive(Debug, vexor::Error)]
#[error("none")]
struct NoBacktraceField {
    #[source]
    inner: Inner,
}

#[test]
fn structs_provide_their_backtrace() {
    let own = Own {
        backtrace: Backtrace::capture(),
    };
    assert!(provides(&own, &own.backtrace));
    assert_eq!(request_value::<u32>(&own), None);

    let marked = Marked {
        trace: Backtrace::capture(),
    };
    assert!(provides(&marked, &marked.trace));

    let some = Optional {
        backtrace: Some(Backtrace::capture()),
    };
    assert!(provides(&some, some.backtrace.as_ref().unwrap()));
    assert!(provided(&Optional { backtrace: None }).is_none());

    let first = SourceFirst {
        inner: inner(),
        backtrace: Backtrace::capture(),
    };
    assert!(provides(&first, &first.inner.backtrace));
    assert_eq!(request_value::<u32>(&first), Some(7));

    let lacks = SourceLacksOne {
        inner: Plain,
        backtrace: Backtrace::capture(),
    };
    assert!(provides(&lacks, &lacks.backtrace));

    let some = OptionalSource {
        inner: Some(inner()),
        backtrace: Backtrace::capture(),
    };
    assert!(provides(&some, &some.inner.as_ref().unwrap().backtrace));
    assert_eq!(request_value::<u32>(&some), Some(7));
    let none = OptionalSource {
        inner: None,
        backtrace: Backtrace::capture(),
    };
    assert!(provides(&none, &none.backtrace));
    assert_eq!(request_value::<u32>(&none), None);

    let forwarded = Forwarded { inner: inner() };
    assert!(provides(&forwarded, &forwarded.inner.backtrace));
    assert_eq!(request_value::<u32>(&forwarded), Some(7));

    let converted = Converted::from(inner());
    assert!(provides(&converted, &converted.source.backtrace));
    assert_eq!(request_value::<u32>(&converted), Some(7));

    let captured = Captured::from(std::io::Error::other("io"));
    assert!(provides(&captured, &captured.backtrace));

    assert!(provided(&NoBacktraceField { inner: inner() }).is_none());
}

#[derive(Debug, vexor::Error)]
enum Variants {
    #[error("own")]
    Own { backtrace: Backtrace },
    #[error("optional")]
    Optional(#[backtrace] Option<Backtrace>),
    // The backtrace field found by its type: the source first, then it.
    #[error("by type")]
    ByType {
        #[source]
        inner: Inner,
        backtrace: Backtrace,
    },
    #[error("by type, plain source")]
    ByTypePlain {
        #[source]
        inner: Plain,
        backtrace: Backtrace,
    },
    // The source is the backtrace: only it is asked.
    #[error("forwarded")]
    Forwarded(
        #[source]
        #[backtrace]
        Inner,
    ),
    #[error("converted")]
    Converted {
        #[from]
        #[backtrace]
        source: Inner,
    },
    #[error("optional source")]
    OptionalSource {
        #[source]
        inner: Option<Inner>,
        backtrace: Backtrace,
    },
    // An explicit `#[backtrace]` beside another source: only the variant's
    // own backtrace is provided.
    #[error("explicit")]
    Explicit {
        #[source]
        inner: Inner,
        #[backtrace]
        trace: Backtrace,
    },
    #[error("none")]
    None(#[source] Inner),
    #[error(transparent)]
    Transparent(Inner),
}

#[test]
fn enum_variants_provide_their_backtrace() {
    let own = Variants::Own {
        backtrace: Backtrace::capture(),
    };
    let Variants::Own { backtrace } = &own else {
        unreachable!()
    };
    assert!(provides(&own, backtrace));

    let some = Variants::Optional(Some(Backtrace::capture()));
    let Variants::Optional(Some(backtrace)) = &some else {
        unreachable!()
    };
    assert!(provides(&some, backtrace));
    assert!(provided(&Variants::Optional(None)).is_none());

    let by_type = Variants::ByType {
        inner: inner(),
        backtrace: Backtrace::capture(),
    };
    let Variants::ByType { inner: source, .. } = &by_type else {
        unreachable!()
    };
    assert!(provides(&by_type, &source.backtrace));
    assert_eq!(request_value::<u32>(&by_type), Some(7));

    let plain = Variants::ByTypePlain {
        inner: Plain,
        backtrace: Backtrace::capture(),
    };
    let Variants::ByTypePlain { backtrace, .. } = &plain else {
        unreachable!()
    };
    assert!(provides(&plain, backtrace));

    let forwarded = Variants::Forwarded(inner());
    let Variants::Forwarded(source) = &forwarded else {
        unreachable!()
    };
    assert!(provides(&forwarded, &source.backtrace));
    assert_eq!(request_value::<u32>(&forwarded), Some(7));

    let converted = Variants::from(inner());
    let Variants::Converted { source } = &converted else {
        unreachable!()
    };
    assert!(provides(&converted, &source.backtrace));

    for present in [true, false] {
        let error = Variants::OptionalSource {
            inner: present.then(inner),
            backtrace: Backtrace::capture(),
        };
        let Variants::OptionalSource { inner, backtrace } = &error else {
            unreachable!()
        };
        let want = inner.as_ref().map_or(backtrace, |inner| &inner.backtrace);
        assert!(provides(&error, want), "{present}");
    }

    let explicit = Variants::Explicit {
        inner: inner(),
        trace: Backtrace::capture(),
    };
    let Variants::Explicit { trace, .. } = &explicit else {
        unreachable!()
    };
    assert!(provides(&explicit, trace));
    assert_eq!(request_value::<u32>(&explicit), None);

    assert!(provided(&Variants::None(inner())).is_none());
    assert!(provided(&Variants::Transparent(inner())).is_none());
}
