//! `source()`: which field is the source, optional and boxed sources, and
//! transparent forwarding of both `source()` and the message.

use std::error::Error;
use std::fmt;
use std::io;
use std::num::ParseIntError;

/// A leaf error with a fixed message and a source of its own when asked.
#[derive(Debug)]
struct Leaf {
    name: &'static str,
    cause: Option<Box<Leaf>>,
}

impl Leaf {
    fn new(name: &'static str) -> Self {
        Leaf { name, cause: None }
    }

    fn caused_by(name: &'static str, cause: Leaf) -> Self {
        Leaf {
            name,
            cause: Some(Box::new(cause)),
        }
    }
}

impl fmt::Display for Leaf {
    fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
        formatter.write_str(self.name)
    }
}

impl Error for Leaf {
    fn source(&self) -> Option<&(dyn Error + 'static)> {
        self.cause
            .as_deref()
            .map(|cause| cause as &(dyn Error + 'static))
    }
}

/// The messages of `error` and of every error below it.
fn chain(error: &dyn Error) -> Vec<String> {
    std::iter::successors(Some(error), |&e| e.source())
        .map(ToString::to_string)
        .collect()
}

/// Whether `source` is exactly the value `field` (not a copy or a wrapper).
fn is_field<T: Error + 'static>(source: Option<&(dyn Error + 'static)>, field: &T) -> bool {
    source
        .and_then(|s| s.downcast_ref::<T>())
        .map_or(false, |s: &T| std::ptr::eq(s, field))
}

#[derive(Debug, vexor::Error)]
#[error("marked")]
struct Marked {
    id: u8,
    #[source]
    cause: Leaf,
}

#[derive(Debug, vexor::Error)]
#[error("by name {id}")]
struct ByName {
    id: u8,
    source: Leaf,
}

// `#[source]` wins over a field that is merely called `source`.
#[derive(Debug, vexor::Error)]
#[error("attribute beats name")]
struct AttributeBeatsName {
    source: Leaf,
    #[source]
    chosen: Leaf,
}

#[derive(Debug, vexor::Error)]
#[error("tuple {0}")]
struct TupleSource(u8, #[source] Leaf);

#[derive(Debug, vexor::Error)]
#[error("no source here")]
struct NoSource {
    cause: Leaf,
}

#[derive(Debug, vexor::Error)]
#[error("optional")]
struct Optional {
    #[source]
    cause: Option<Leaf>,
}

#[derive(Debug, vexor::Error)]
#[error("boxed: {msg}")]
struct Boxed {
    msg: String,
    #[source]
    inner: Box<dyn Error + Send + Sync + 'static>,
}

#[derive(Debug, vexor::Error)]
#[error("optional boxed")]
struct OptionalBoxed {
    source: Option<Box<dyn Error + Send + Sync>>,
}

#[derive(Debug, vexor::Error)]
#[error("boxed concrete")]
struct BoxedConcrete(#[source] Box<Leaf>);

#[derive(Debug, vexor::Error)]
#[error(transparent)]
struct Transparent(Leaf);

#[derive(Debug, vexor::Error)]
#[error(transparent)]
struct TransparentNamed {
    inner: io::Error,
}

#[derive(Debug, vexor::Error)]
#[error(transparent)]
struct TransparentBoxed(Box<dyn Error + Send + Sync>);

#[derive(Debug, vexor::Error)]
enum Kinds {
    #[error("unit")]
    Unit,
    #[error("tuple")]
    Tuple(#[source] Leaf),
    #[error("named {code}")]
    Named { code: i32, source: ParseIntError },
    #[error("optional")]
    Optional(#[source] Option<Leaf>),
    #[error(transparent)]
    Forward(Leaf),
    #[error("plain {0}")]
    Plain(Leaf),
}

#[test]
fn the_source_is_the_marked_or_named_field() {
    let marked = Marked {
        id: 1,
        cause: Leaf::new("cause"),
    };
    assert_eq!(marked.id, 1);
    assert!(is_field(marked.source(), &marked.cause));
    assert_eq!(chain(&marked), ["marked", "cause"]);

    let by_name = ByName {
        id: 2,
        source: Leaf::caused_by("mid", Leaf::new("root")),
    };
    assert!(is_field(by_name.source(), &by_name.source));
    assert_eq!(chain(&by_name), ["by name 2", "mid", "root"]);

    let both = AttributeBeatsName {
        source: Leaf::new("named"),
        chosen: Leaf::new("chosen"),
    };
    assert!(is_field(both.source(), &both.chosen));
    assert_eq!(both.source.name, "named");

    let tuple = TupleSource(3, Leaf::new("third"));
    assert!(is_field(tuple.source(), &tuple.1));
    assert_eq!(chain(&tuple), ["tuple 3", "third"]);

    let none = NoSource {
        cause: Leaf::new("unmarked"),
    };
    assert!(none.source().is_none());
    assert_eq!(none.cause.name, "unmarked");
}

#[test]
fn optional_sources_are_present_only_when_some() {
    let some = Optional {
        cause: Some(Leaf::new("present")),
    };
    assert!(is_field(some.source(), some.cause.as_ref().unwrap()));
    assert_eq!(chain(&some), ["optional", "present"]);
    let none = Optional { cause: None };
    assert!(none.source().is_none());

    let some = OptionalBoxed {
        source: Some(Box::new(Leaf::new("boxed"))),
    };
    assert_eq!(chain(&some), ["optional boxed", "boxed"]);
    assert!(some.source().unwrap().is::<Leaf>());
    assert!(OptionalBoxed { source: None }.source().is_none());
}

#[test]
fn boxed_sources_are_the_boxed_error_itself() {
    let boxed = Boxed {
        msg: "m".into(),
        inner: Box::new(Leaf::caused_by("outer", Leaf::new("inner"))),
    };
    // The source is the error in the box, not the box.
    let inner = boxed.inner.downcast_ref::<Leaf>().unwrap();
    assert!(is_field(boxed.source(), inner));
    assert_eq!(chain(&boxed), ["boxed: m", "outer", "inner"]);

    let concrete = BoxedConcrete(Box::new(Leaf::new("in a box")));
    assert_eq!(chain(&concrete), ["boxed concrete", "in a box"]);
}

#[test]
fn transparent_forwards_message_and_source() {
    let leaf = Leaf::caused_by("wrapped", Leaf::new("below"));
    let transparent = Transparent(leaf);
    assert_eq!(transparent.to_string(), "wrapped");
    // The wrapper's source is its field's source, so the field's message
    // appears once in the chain.
    assert!(is_field(
        transparent.source(),
        transparent.0.cause.as_deref().unwrap()
    ));
    assert_eq!(chain(&transparent), ["wrapped", "below"]);
    assert!(Transparent(Leaf::new("alone")).source().is_none());

    // io::Error displays and forwards `source()` to the error it wraps.
    let io = TransparentNamed {
        inner: io::Error::new(
            io::ErrorKind::Other,
            Leaf::caused_by("custom", Leaf::new("custom cause")),
        ),
    };
    assert_eq!(chain(&io), ["custom", "custom cause"]);

    let boxed = TransparentBoxed(Box::new(Leaf::caused_by("dyn", Leaf::new("dyn cause"))));
    assert_eq!(chain(&boxed), ["dyn", "dyn cause"]);
}

#[test]
fn enum_variants_pick_their_own_sources() {
    let parse = "x".parse::<i32>().unwrap_err();
    let cases: Vec<(Kinds, Vec<&str>)> = vec![
        (Kinds::Unit, vec!["unit"]),
        (Kinds::Tuple(Leaf::new("t")), vec!["tuple", "t"]),
        (
            Kinds::Named {
                code: 4,
                source: parse.clone(),
            },
            vec!["named 4", "invalid digit found in string"],
        ),
        (Kinds::Optional(Some(Leaf::new("o"))), vec!["optional", "o"]),
        (Kinds::Optional(None), vec!["optional"]),
        (
            Kinds::Forward(Leaf::caused_by("fw", Leaf::new("fw cause"))),
            vec!["fw", "fw cause"],
        ),
        (Kinds::Forward(Leaf::new("fw alone")), vec!["fw alone"]),
        (Kinds::Plain(Leaf::new("p")), vec!["plain p"]),
    ];
    for (error, want) in cases {
        assert_eq!(chain(&error), want, "{error:?}");
    }
    let named = Kinds::Named {
        code: 0,
        source: parse,
    };
    match &named {
        Kinds::Named { source, .. } => assert!(is_field(named.source(), source)),
        other => unreachable!("{other:?}"),
    }
}
