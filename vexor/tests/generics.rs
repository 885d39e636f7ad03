//! Generic error types instantiated with several type arguments, enums
//! without variants, `#[error(fmt = path)]` and messages an enum gives its
//! variants.

use std::error::Error;
use std::fmt::{self, Debug, Display};
use std::io;
use std::num::ParseIntError;

fn chain(error: &dyn Error) -> Vec<String> {
    std::iter::successors(Some(error), |&e| e.source())
        .map(ToString::to_string)
        .collect()
}

/// Debug only: a type argument that cannot be displayed.
#[derive(Debug, Clone, PartialEq)]
struct Opaque(u8);

#[derive(Debug, vexor::Error)]
#[error("show {0}")]
struct Show<T>(T);

#[derive(Debug, vexor::Error)]
#[error("debug {item:?} hex {code:#x}")]
struct Mixed<T, C> {
    item: T,
    code: C,
}

// The message does not use the field: any Debug type will do.
#[derive(Debug, vexor::Error)]
#[error("opaque payload")]
struct Payload<T>(T);

#[derive(Debug, vexor::Error)]
#[error("pointer {0:p}")]
struct Pointer<P>(P);

#[derive(Debug, vexor::Error)]
#[error("wrapped")]
struct Wrapped<E> {
    #[source]
    inner: E,
}

#[derive(Debug, vexor::Error)]
#[error("maybe")]
struct Maybe<E> {
    #[source]
    inner: Option<Box<E>>,
}

#[derive(Debug, vexor::Error)]
#[error(transparent)]
struct Transparent<E>(E);

#[derive(Debug, vexor::Error)]
#[error("converted")]
struct Converted<E> {
    #[from]
    source: Wrapped<E>,
}

#[derive(Debug, vexor::Error)]
#[error("window {items:?} of {N} at {start}")]
// References are not looked into for bounds: `T: Debug` is written here.
struct Window<'a, T: Clone + Debug, const N: usize>
where
    T: PartialEq,
{
    items: &'a [T; N],
    start: usize,
}

#[derive(Debug, vexor::Error)]
#[error("defaulted {0}")]
struct Defaulted<T = &'static str>(T);

#[derive(Debug, vexor::Error)]
enum Either<L, R> {
    #[error("left {0}")]
    Left(L),
    #[error(transparent)]
    Right(R),
    #[error("both {left:?}")]
    Both {
        left: L,
        #[source]
        right: R,
    },
}

// Two variants with the same source type, and one with an optional one.
#[derive(Debug, vexor::Error)]
enum Repeated<T> {
    #[error("first")]
    First(#[source] T),
    #[error("second")]
    Second(#[source] T),
    #[error("third")]
    Third(#[source] Option<T>),
}

#[derive(Debug, vexor::Error)]
enum Never {}

#[derive(Debug, vexor::Error)]
#[error("never inside")]
struct HoldsNever(Never);

fn never_message(error: &Never) -> String {
    error.to_string()
}

fn never_source(error: &Never) -> bool {
    error.source().is_some()
}

#[test]
fn generic_structs_work_for_every_instantiation() {
    let cases = [
        (Show(3u8).to_string(), "show 3"),
        (Show("text").to_string(), "show text"),
        (Show(String::from("owned")).to_string(), "show owned"),
        (Show(Show(1.5)).to_string(), "show show 1.5"),
        (
            Mixed {
                item: Opaque(1),
                code: 255u8,
            }
            .to_string(),
            "debug Opaque(1) hex 0xff",
        ),
        (
            Mixed {
                item: vec!['a'],
                code: -1i8,
            }
            .to_string(),
            "debug ['a'] hex 0xff",
        ),
        (Payload(Opaque(2)).to_string(), "opaque payload"),
        (Payload(vec![Opaque(3)]).to_string(), "opaque payload"),
        (
            Window {
                items: &[Opaque(1), Opaque(2)],
                start: 4,
            }
            .to_string(),
            "window [Opaque(1), Opaque(2)] of 2 at 4",
        ),
        (
            Window {
                items: &["x"; 3],
                start: 0,
            }
            .to_string(),
            r#"window ["x", "x", "x"] of 3 at 0"#,
        ),
        (Defaulted("default").to_string(), "defaulted default"),
        (Defaulted::<u64>(7).to_string(), "defaulted 7"),
    ];
    for (got, want) in cases {
        assert_eq!(got, want);
    }

    let value = 1u32;
    let reference: &u32 = &value;
    let raw: *const u32 = &value;
    assert_eq!(
        Pointer(reference).to_string(),
        format!("pointer {:p}", reference)
    );
    assert_eq!(Pointer(raw).to_string(), format!("pointer {:p}", raw));

    // A generic type argument that is itself boxed as an error object.
    let boxed: Box<dyn Error + Send + Sync> = "x".parse::<u8>().unwrap_err().into();
    assert_eq!(
        Show(boxed).to_string(),
        "show invalid digit found in string"
    );
}

#[test]
fn generic_sources_work_for_every_instantiation() {
    let int = "q".parse::<i32>().unwrap_err();
    assert_eq!(
        chain(&Wrapped { inner: int.clone() }),
        ["wrapped", "invalid digit found in string"]
    );
    assert_eq!(
        chain(&Wrapped {
            inner: io::Error::new(io::ErrorKind::Other, "disk")
        }),
        ["wrapped", "disk"]
    );
    assert_eq!(
        chain(&Wrapped {
            inner: Wrapped { inner: Show(1) }
        }),
        ["wrapped", "wrapped", "show 1"]
    );
    assert_eq!(
        chain(&Maybe {
            inner: Some(Box::new(Show('c')))
        }),
        ["maybe", "show c"]
    );
    assert_eq!(chain(&Maybe::<io::Error> { inner: None }), ["maybe"]);

    let transparent = Transparent(Wrapped {
        inner: Show("below"),
    });
    assert_eq!(chain(&transparent), ["wrapped", "show below"]);
    assert_eq!(
        chain(&Transparent(int.clone())),
        ["invalid digit found in string"]
    );

    let converted: Converted<ParseIntError> = Wrapped { inner: int.clone() }.into();
    assert_eq!(
        chain(&converted),
        ["converted", "wrapped", "invalid digit found in string"]
    );
    let converted = Converted::from(Wrapped {
        inner: io::Error::new(io::ErrorKind::Other, "io"),
    });
    assert_eq!(chain(&converted), ["converted", "wrapped", "io"]);
}

#[test]
fn generic_enums_work_for_every_instantiation() {
    type E1 = Either<u8, io::Error>;
    type E2 = Either<char, Show<&'static str>>;
    let cases: Vec<(Box<dyn Error>, Vec<&str>)> = vec![
        (Box::new(E1::Left(1)), vec!["left 1"]),
        (
            Box::new(E1::Right(io::Error::new(io::ErrorKind::Other, "right"))),
            vec!["right"],
        ),
        (
            Box::new(E1::Both {
                left: 2,
                right: io::Error::new(io::ErrorKind::Other, "r"),
            }),
            vec!["both 2", "r"],
        ),
        (
            Box::new(Either::<&str, ParseIntError>::Left("l")),
            vec!["left l"],
        ),
        (
            Box::new(E2::Both {
                left: 'b',
                right: Show("s"),
            }),
            vec!["both 'b'", "show s"],
        ),
        (Box::new(Repeated::First(Show(1))), vec!["first", "show 1"]),
        (
            Box::new(Repeated::Second(Show(2))),
            vec!["second", "show 2"],
        ),
        (
            Box::new(Repeated::Third(Some(Show(3)))),
            vec!["third", "show 3"],
        ),
        (Box::new(Repeated::<Show<u8>>::Third(None)), vec!["third"]),
    ];
    for (error, want) in cases {
        assert_eq!(chain(&*error), want, "{error:?}");
    }
}

#[test]
fn an_enum_without_variants_is_an_error() {
    // Nothing to run: these only have to compile.
    let _: fn(&Never) -> String = never_message;
    let _: fn(&Never) -> bool = never_source;
    let _: fn(&HoldsNever) -> String = |e| e.to_string();
    fn is_error<E: Error + Send + Sync + 'static>() {}
    is_error::<Never>();
}

/// Formatting functions for `#[error(fmt = ...)]`.
mod render {
    use std::fmt;

    pub trait Case {
        fn apply(text: &str) -> String;
    }

    pub struct Upper;

    impl Case for Upper {
        fn apply(text: &str) -> String {
            text.to_uppercase()
        }
    }

    pub fn with_case<C: Case>(text: &&'static str, formatter: &mut fmt::Formatter) -> fmt::Result {
        formatter.write_str(&C::apply(text))
    }

    pub fn nothing(formatter: &mut fmt::Formatter) -> fmt::Result {
        formatter.write_str("nothing")
    }
}

// A fmt function takes each field by reference, so `&String` it is.
#[allow(clippy::ptr_arg)]
trait Describe {
    fn describe(code: &u16, reason: &String, formatter: &mut fmt::Formatter) -> fmt::Result;
}

struct Codes;

impl Describe for Codes {
    #[allow(clippy::ptr_arg)]
    fn describe(code: &u16, reason: &String, formatter: &mut fmt::Formatter) -> fmt::Result {
        write!(formatter, "code {code}: {reason}")
    }
}

fn pair<A: Display, B: Debug>(a: &A, b: &B, formatter: &mut fmt::Formatter) -> fmt::Result {
    write!(formatter, "pair {a} {b:?}")
}

fn show_generic<T: Debug>(value: &T, formatter: &mut fmt::Formatter) -> fmt::Result {
    write!(formatter, "generic {value:?}")
}

#[derive(Debug, vexor::Error)]
enum Formatted<T: Debug> {
    #[error(fmt = render::with_case::<render::Upper>)]
    Cased(&'static str),
    #[error(fmt = <Codes as Describe>::describe)]
    Described { code: u16, reason: String },
    #[error(fmt = pair)]
    Pair(u8, Opaque),
    #[error(fmt = render::nothing)]
    Unit,
    #[error(fmt = show_generic::<T>)]
    Generic(T),
    #[error(fmt = Self::inherent)]
    Inherent { flag: bool },
    #[error("plain {0:?}")]
    Plain(T),
}

impl<T: Debug> Formatted<T> {
    fn inherent(flag: &bool, formatter: &mut fmt::Formatter) -> fmt::Result {
        write!(formatter, "inherent {flag}")
    }
}

// The enum's `fmt` reaches every variant without a message of its own.
#[derive(Debug, vexor::Error)]
#[error(fmt = show_generic)]
enum FormattedByEnum {
    One(u8),
    Two(&'static str),
    #[error("own {0}")]
    Own(u8),
    #[error(transparent)]
    Forward(io::Error),
}

#[test]
fn fmt_paths_format_the_variants() {
    let cases: Vec<(String, &str)> = vec![
        (Formatted::<u8>::Cased("loud").to_string(), "LOUD"),
        (
            Formatted::<u8>::Described {
                code: 404,
                reason: "gone".into(),
            }
            .to_string(),
            "code 404: gone",
        ),
        (
            Formatted::<u8>::Pair(1, Opaque(2)).to_string(),
            "pair 1 Opaque(2)",
        ),
        (Formatted::<u8>::Unit.to_string(), "nothing"),
        (
            Formatted::Generic(Opaque(5)).to_string(),
            "generic Opaque(5)",
        ),
        (Formatted::Generic(vec![1]).to_string(), "generic [1]"),
        (
            Formatted::<u8>::Inherent { flag: true }.to_string(),
            "inherent true",
        ),
        (Formatted::Plain('x').to_string(), "plain 'x'"),
        (FormattedByEnum::One(1).to_string(), "generic 1"),
        (FormattedByEnum::Two("two").to_string(), r#"generic "two""#),
        (FormattedByEnum::Own(3).to_string(), "own 3"),
        (
            FormattedByEnum::Forward(io::Error::new(io::ErrorKind::Other, "fw")).to_string(),
            "fw",
        ),
    ];
    for (got, want) in cases {
        assert_eq!(got, want);
    }
}

#[derive(Debug, vexor::Error)]
#[error("request failed: {0}")]
enum Inherited {
    Status(u16),
    Reason(&'static str),
    #[error("own message {code}")]
    Own {
        code: u8,
    },
    Wrapped(#[source] ParseIntError),
}

#[derive(Debug, vexor::Error)]
#[error(transparent)]
enum AllTransparent {
    Io(io::Error),
    Parse(#[from] ParseIntError),
    #[error("not forwarded: {0}")]
    Own(io::Error),
}

#[test]
fn enum_level_messages_reach_variants_without_their_own() {
    let int = "-".parse::<u8>().unwrap_err();
    let cases: Vec<(Box<dyn Error>, Vec<&str>)> = vec![
        (
            Box::new(Inherited::Status(503)),
            vec!["request failed: 503"],
        ),
        (
            Box::new(Inherited::Reason("eof")),
            vec!["request failed: eof"],
        ),
        (Box::new(Inherited::Own { code: 2 }), vec!["own message 2"]),
        (
            Box::new(Inherited::Wrapped(int.clone())),
            vec![
                "request failed: invalid digit found in string",
                "invalid digit found in string",
            ],
        ),
        (
            Box::new(AllTransparent::Io(io::Error::new(
                io::ErrorKind::Other,
                Inherited::Wrapped(int.clone()),
            ))),
            vec![
                "request failed: invalid digit found in string",
                "invalid digit found in string",
            ],
        ),
        (
            Box::new(AllTransparent::from(int.clone())),
            vec!["invalid digit found in string"],
        ),
        (
            Box::new(AllTransparent::Own(io::Error::new(
                io::ErrorKind::Other,
                "o",
            ))),
            vec!["not forwarded: o"],
        ),
    ];
    for (error, want) in cases {
        assert_eq!(chain(&*error), want, "{error:?}");
    }
}
