//! Error types of many shapes that need only `core` and `alloc`. The check
//! crates and the lint test compile this file under strict lints: nothing
//! the derive generates may warn.
//!
//! The names that the generated code could shorten (`Display`, `Error`,
//! `Formatter`, ...) are in scope here on purpose.

use alloc::boxed::Box;
use alloc::string::String;
use alloc::vec::Vec;
use core::error::Error;
use core::fmt::{self, Debug, Display, Formatter};
use core::num::ParseIntError;
use core::str::Utf8Error;

/// A unit struct.
#[derive(Debug, vexor::Error)]
#[error("unit")]
pub struct Unit;

/// A tuple struct.
#[derive(Debug, vexor::Error)]
#[error("tuple {0} {1:?}")]
pub struct Tuple(u8, &'static str);

/// Private fields read only by the message.
#[derive(Debug, vexor::Error)]
#[error("named {code:#x} {name} {ratio:e} {ratio:>8.2}")]
pub struct Named {
    code: u32,
    name: String,
    ratio: f64,
}

/// Escaped braces, no placeholder.
#[derive(Debug, vexor::Error)]
#[error("{{escaped}}")]
pub struct Escaped;

/// A pointer.
#[derive(Debug, vexor::Error)]
#[error("at {ptr:p}")]
pub struct Pointer {
    ptr: *const u8,
}

/// Explicit arguments, with field shorthands.
#[derive(Debug, vexor::Error)]
#[error("{} items, {first} first, {}", .items.len(), .pair.1, first = .items[0])]
pub struct Args {
    items: Vec<u8>,
    pair: (u8, u8),
}

/// A named argument shadowing a field.
#[derive(Debug, vexor::Error)]
#[error("{code}", code = 7)]
pub struct Shadowed {
    code: u8,
}

/// Raw identifiers.
#[derive(Debug, vexor::Error)]
#[error("{type} {match:?}")]
pub struct RawIdent {
    r#type: u8,
    r#match: bool,
}

/// Debug of the whole value.
#[derive(Debug, vexor::Error)]
#[error("{self:?}")]
pub struct DebugSelf {
    flag: bool,
}

/// Transparent.
#[derive(Debug, vexor::Error)]
#[error(transparent)]
pub struct Transparent(ParseIntError);

/// Transparent, named.
#[derive(Debug, vexor::Error)]
#[error(transparent)]
pub struct TransparentNamed {
    inner: Utf8Error,
}

/// A marked source.
#[derive(Debug, vexor::Error)]
#[error("with source {context}")]
pub struct WithSource {
    #[source]
    cause: ParseIntError,
    context: u8,
}

/// A source by its name.
#[derive(Debug, vexor::Error)]
#[error("named source {context}")]
pub struct NamedSource {
    source: ParseIntError,
    context: u8,
}

/// An optional source.
#[derive(Debug, vexor::Error)]
#[error("optional")]
pub struct OptionalSource {
    #[source]
    cause: Option<ParseIntError>,
}

/// A boxed source.
#[derive(Debug, vexor::Error)]
#[error("boxed")]
pub struct Boxed {
    #[source]
    inner: Box<dyn Error + Send + Sync + 'static>,
}

/// An optional boxed source.
#[derive(Debug, vexor::Error)]
#[error("optional boxed")]
pub struct OptionalBoxed {
    source: Option<Box<dyn Error>>,
}

/// A conversion.
#[derive(Debug, vexor::Error)]
#[error("from")]
pub struct FromTuple(#[from] ParseIntError);

/// A conversion into an optional field.
#[derive(Debug, vexor::Error)]
#[error("from option")]
pub struct FromOption {
    #[from]
    source: Option<Utf8Error>,
}

/// Generic over lifetimes, types and constants, with a where clause.
#[derive(Debug, vexor::Error)]
#[error("window {start} {items:?}")]
pub struct Window<'a, T: Debug, const N: usize>
where
    T: Clone,
{
    items: &'a [T; N],
    start: usize,
}

/// A generic message.
#[derive(Debug, vexor::Error)]
#[error("show {0} {0:?}")]
pub struct Show<T>(T);

/// A generic source.
#[derive(Debug, vexor::Error)]
#[error("generic source")]
pub struct GenericSource<E> {
    #[source]
    source: E,
}

/// A generic optional boxed source.
#[derive(Debug, vexor::Error)]
#[error("generic optional")]
pub struct GenericOptional<E> {
    #[source]
    source: Option<Box<E>>,
}

/// Generic and transparent.
#[derive(Debug, vexor::Error)]
#[error(transparent)]
pub struct GenericTransparent<E>(E);

/// A generic conversion, with a where clause of its own.
#[derive(Debug, vexor::Error)]
#[error("generic from")]
pub struct GenericFrom<E>
where
    E: Clone,
{
    #[from]
    source: GenericSource<E>,
}

/// A lifetime in a field beside the source.
#[derive(Debug, vexor::Error)]
#[error("in {input}")]
pub struct Borrowed<'a> {
    input: &'a str,
    #[source]
    source: ParseIntError,
}

/// Writes a pair.
fn format_pair(a: &u8, b: &u8, formatter: &mut Formatter<'_>) -> fmt::Result {
    write!(formatter, "{a}-{b}")
}

/// Formatting through a trait.
pub trait Render {
    /// Writes `value`.
    fn render(value: &bool, formatter: &mut Formatter<'_>) -> fmt::Result;
}

/// Renders booleans as words.
#[derive(Debug)]
pub struct Words;

impl Render for Words {
    fn render(value: &bool, formatter: &mut Formatter<'_>) -> fmt::Result {
        formatter.write_str(if *value { "yes" } else { "no" })
    }
}

/// Displays anything displayable.
fn format_any<T: Display>(value: &T, formatter: &mut Formatter<'_>) -> fmt::Result {
    Display::fmt(value, formatter)
}

/// Every variant shape and every kind of message.
#[derive(Debug, vexor::Error)]
pub enum Kinds {
    /// Unit.
    #[error("unit")]
    Unit,
    /// Tuple.
    #[error("tuple {0:?}")]
    Tuple(u8),
    /// Struct.
    #[error("struct {a} {b:#b}")]
    Struct {
        /// First.
        a: u8,
        /// Second.
        b: u8,
    },
    /// Named `From`.
    #[error("from")]
    From(#[from] Utf8Error),
    /// A formatting function.
    #[error(fmt = format_pair)]
    Fmt(u8, u8),
    /// Through a trait.
    #[error(fmt = <Words as Render>::render)]
    Rendered {
        /// Rendered.
        flag: bool,
    },
    /// A generic function.
    #[error(fmt = format_any::<&'static str>)]
    Any(&'static str),
    /// A source.
    #[error("source {0:?}")]
    Source(#[source] ParseIntError),
    /// An optional source.
    #[error("optional")]
    Optional {
        /// Maybe.
        source: Option<Box<dyn Error + Send + Sync>>,
    },
    /// Transparent.
    #[error(transparent)]
    Transparent(Box<dyn Error + Send + Sync>),
    /// No fields in parentheses.
    #[error("empty")]
    Empty(),
    /// Deprecated.
    #[deprecated]
    #[error("old {0}")]
    Old(u8),
    /// Debug of the whole value.
    #[error("{self:?}")]
    DebugSelf,
}

/// A message for every variant without its own.
#[derive(Debug, vexor::Error)]
#[error("inherited {0}")]
pub enum Inherited {
    /// Inherits.
    A(u8),
    /// Inherits.
    B(&'static str),
    /// Its own.
    #[error("own")]
    C,
}

/// Transparent for every variant without its own.
#[derive(Debug, vexor::Error)]
#[error(transparent)]
pub enum AllTransparent {
    /// Forwards.
    Parse(#[from] ParseIntError),
    /// Forwards.
    Utf8(Utf8Error),
}

/// A formatting function for every variant.
#[derive(Debug, vexor::Error)]
#[error(fmt = format_any)]
pub enum AllFmt {
    /// Formatted.
    Number(u32),
    /// Formatted.
    Text(String),
}

/// Generic variants.
#[derive(Debug, vexor::Error)]
pub enum GenericKinds<T, E> {
    /// Shows.
    #[error("{0}")]
    Show(T),
    /// Forwards.
    #[error(transparent)]
    Forward(E),
    /// Has a source.
    #[error("{value:?}")]
    Source {
        /// Debugged.
        value: T,
        /// Its source.
        #[source]
        source: E,
    },
    /// Optional source.
    #[error("optional")]
    Optional(#[source] Option<E>),
}

/// Without variants.
#[derive(Debug, vexor::Error)]
pub enum Never {}

/// Explicit discriminants.
#[derive(Debug, Clone, Copy, vexor::Error)]
#[repr(u8)]
#[non_exhaustive]
pub enum Code {
    /// First.
    #[error("first")]
    First = 1,
    /// Second.
    #[error("second")]
    Second = 2,
}

/// Deprecated, and used by a conversion.
#[deprecated]
#[derive(Debug, vexor::Error)]
#[error("old error")]
pub struct OldError;

/// Converts from a deprecated error.
#[derive(Debug, vexor::Error)]
#[error("wraps old")]
pub struct WrapsOld {
    #[allow(deprecated)]
    #[from]
    source: OldError,
}

/// A deprecated field in the message.
#[derive(Debug, vexor::Error)]
#[error("deprecated field {code}")]
pub struct DeprecatedField {
    /// Deprecated.
    #[deprecated]
    pub code: u8,
}

/// An error type written by a macro.
macro_rules! simple_error {
    ($name:ident, $ty:ty) => {
        /// Made by a macro.
        #[derive(Debug, vexor::Error)]
        #[error("made by a macro: {value}")]
        pub struct $name {
            value: $ty,
        }
    };
}

simple_error!(ByMacro, u16);
simple_error!(ByMacroString, String);
