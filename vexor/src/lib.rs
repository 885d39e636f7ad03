//! `#[derive(Error)]` for error types: `Display` written as a format string over
//! the type's fields, `source()` from a field, and `From` conversions for `?`.
//!
//! ```
//! use std::io;
//!
//! #[derive(Debug, vexor::Error)]
//! pub enum ConfigError {
//!     #[error("cannot read {path}")]
//!     Read { path: String, source: io::Error },
//!     #[error("line {line}: unknown key `{key}`")]
//!     UnknownKey { line: usize, key: String },
//!     #[error(transparent)]
//!     Io(#[from] io::Error),
//! }
//!
//! let error = ConfigError::UnknownKey { line: 3, key: "colour".into() };
//! assert_eq!(error.to_string(), "line 3: unknown key `colour`");
//!
//! fn open() -> Result<(), ConfigError> {
//!     Err(io::Error::new(io::ErrorKind::Other, "disk on fire"))?
//! }
//! assert_eq!(open().unwrap_err().to_string(), "disk on fire");
//! ```
//!
//! The derive writes ordinary impls of `std::error::Error`, `Display` and
//! `From`; nothing of it appears in your type's public interface, and callers
//! need not know that this crate made them. Beside the derive, the crate has
//! [`Report`], which prints an error with its causes.
//!
//! The derive itself is a procedural macro whose work is done by a C++20
//! core, compiled by the build script of `vexor-impl` with the system C++
//! compiler (GCC 12 or clang 14, or newer; `CXX` chooses it). Cargo runs
//! that build script once per target directory: a second project, or a
//! `cargo clean`, compiles the core again (a second or two). A compiler
//! cache makes those builds quick: `CXX="ccache c++"` (or `sccache`).
//!
//! # Depending on it
//!
//! ```toml
//! [dependencies]
//! vexor = "0.1"
//! ```
//!
//! From a checkout of the repository, the crate is its `vexor/` folder; by
//! path, or by git (cargo finds the crate named `vexor` in the repository's
//! workspace):
//!
//! ```toml
//! [dependencies]
//! vexor = { path = "../vexor/vexor" }
//! # or
//! vexor = { git = "<the repository's URL>" }
//! ```
//!
//! # Contents
//!
//! - [Messages](#messages): `{field}`, `{0}`, format specs, explicit
//!   arguments, enum-level messages, `transparent`, `fmt = path`
//! - [Sources](#sources): `#[source]`, the field named `source`, `Option`
//!   sources
//! - [Conversions](#conversions-from): `#[from]`, with and without a backtrace
//! - [Backtraces](#backtraces): which fields count, `#[backtrace]` on the
//!   source, and `provide` on nightly
//! - [Printing an error and its causes](#printing-an-error-and-its-causes):
//!   [`Report`] and [`sources`]
//! - [Where an error was raised](#where-an-error-was-raised): `#[location]`
//! - [Generic types](#generic-types) and the bounds the derive infers
//! - [Types written by macros](#error-types-written-by-macros)
//! - [`no_std`](#no_std), [supported Rust](#supported-rust)
//! - [Mistakes it rejects](#mistakes-it-rejects)
//!
//! # Messages
//!
//! Every struct and every enum variant gets its `Display` from an
//! `#[error(...)]` attribute. Its format string is that of `format!`, where a
//! placeholder may also name a field.
//!
//! ## `{field}` and `{0}`
//!
//! A named field is written by its name, a tuple field by its position:
//!
//! ```
//! #[derive(Debug, vexor::Error)]
//! #[error("cannot bind {host}:{port}")]
//! pub struct BindError {
//!     host: String,
//!     port: u16,
//! }
//!
//! #[derive(Debug, vexor::Error)]
//! #[error("invalid header {0:?} at byte {1}")]
//! pub struct HeaderError(String, usize);
//!
//! let bind = BindError { host: "localhost".into(), port: 8080 };
//! assert_eq!(bind.to_string(), "cannot bind localhost:8080");
//! let header = HeaderError("X-Trace\n".into(), 17);
//! assert_eq!(header.to_string(), r#"invalid header "X-Trace\n" at byte 17"#);
//! ```
//!
//! A `Path` or `PathBuf` field prints as its `.display()` does, so `{path}`
//! just works:
//!
//! ```
//! # #[cfg(feature = "std")] fn main() { // paths need the runtime's `std`
//! use std::path::PathBuf;
//!
//! #[derive(Debug, vexor::Error)]
//! #[error("no such file: {path}")]
//! pub struct Missing {
//!     path: PathBuf,
//! }
//!
//! let error = Missing { path: PathBuf::from("/etc/app.toml") };
//! assert_eq!(error.to_string(), "no such file: /etc/app.toml");
//! # }
//! # #[cfg(not(feature = "std"))] fn main() {}
//! ```
//!
//! ## Format specs
//!
//! After the field, a placeholder takes any format spec: width, fill,
//! alignment, precision, `#`, and the trait letter (`?`, `x`, `X`, `o`, `b`,
//! `e`, `E`, `p`). The field must implement the trait the spec names.
//!
//! ```
//! #[derive(Debug, vexor::Error)]
//! #[error("status {code:#06x} ({code}), took {secs:.2}s, [{name:>6}] {flags:b}")]
//! pub struct Slow {
//!     code: u16,
//!     secs: f64,
//!     name: &'static str,
//!     flags: u8,
//! }
//!
//! let error = Slow { code: 0x1f, secs: 1.5, name: "GET", flags: 5 };
//! assert_eq!(error.to_string(), "status 0x001f (31), took 1.50s, [   GET] 101");
//! ```
//!
//! ## Explicit arguments: `.field` and `.0`
//!
//! Arguments after the format string are passed to `format!` as written; in
//! them, `.field` and `.0` stand for the fields of the value being shown.
//! They may be any expression, which makes room for computed values:
//!
//! ```
//! #[derive(Debug, vexor::Error)]
//! #[error("{} of {} slots used ({percent}%)", .used, .total, percent = .used * 100 / .total)]
//! pub struct Full {
//!     used: u32,
//!     total: u32,
//! }
//!
//! #[derive(Debug, vexor::Error)]
//! #[error("expected {} items, got {}", .0.len(), .1)]
//! pub struct Count(Vec<u8>, usize);
//!
//! assert_eq!(Full { used: 3, total: 4 }.to_string(), "3 of 4 slots used (75%)");
//! assert_eq!(Count(vec![1, 2], 5).to_string(), "expected 2 items, got 5");
//! ```
//!
//! A named argument wins over a field of the same name, as `format!` would
//! have it.
//!
//! ## Enum-level messages
//!
//! An `#[error(...)]` on the enum itself is the message of every variant that
//! has none of its own:
//!
//! ```
//! #[derive(Debug, vexor::Error)]
//! #[error("the server failed")]
//! pub enum ServerError {
//!     #[error("not found: {0}")]
//!     NotFound(String),
//!     Timeout,
//!     Crashed { code: i32 },
//! }
//!
//! assert_eq!(ServerError::NotFound("/x".into()).to_string(), "not found: /x");
//! assert_eq!(ServerError::Timeout.to_string(), "the server failed");
//! assert_eq!(ServerError::Crashed { code: 9 }.to_string(), "the server failed");
//! ```
//!
//! Once some variant has a message, every variant needs one, its own or the
//! enum's.
//!
//! ## `transparent`
//!
//! `#[error(transparent)]` on a struct or variant with exactly one field
//! forwards both `Display` and `source()` to that field: the wrapper adds no
//! line of its own to the chain of causes. It suits a variant that passes
//! another error through, and an opaque public error that hides its
//! representation:
//!
//! ```
//! use std::error::Error as _;
//!
//! #[derive(Debug, vexor::Error)]
//! pub enum AppError {
//!     #[error("bad input")]
//!     Input,
//!     #[error(transparent)]
//!     Other(#[from] Box<dyn std::error::Error + Send + Sync>),
//! }
//!
//! #[derive(Debug, vexor::Error)]
//! #[error(transparent)]
//! pub struct PublicError(#[from] AppError);
//!
//! let inner: Box<dyn std::error::Error + Send + Sync> = "lost connection".into();
//! let error = PublicError::from(AppError::from(inner));
//! assert_eq!(error.to_string(), "lost connection");
//! assert!(error.source().is_none()); // the boxed string error has no source
//! ```
//!
//! On the enum itself, `#[error(transparent)]` makes every variant without
//! an `#[error(...)]` of its own transparent: each such variant then needs
//! exactly one field.
//!
//! ```
//! use std::{io, num};
//!
//! #[derive(Debug, vexor::Error)]
//! #[error(transparent)]
//! pub enum AnyError {
//!     Io(#[from] io::Error),
//!     Parse(#[from] num::ParseIntError),
//!     #[error("nothing to do")]
//!     Idle,
//! }
//!
//! let parse = AnyError::from("x".parse::<u8>().unwrap_err());
//! assert_eq!(parse.to_string(), "invalid digit found in string");
//! assert_eq!(AnyError::Idle.to_string(), "nothing to do");
//! ```
//!
//! ## `fmt = path`: a function writes the message
//!
//! On an enum or a variant, `#[error(fmt = path)]` calls `path` with a
//! reference to each field in order and then the formatter. This is for
//! messages that a format string cannot say well:
//!
//! ```
//! use std::fmt;
//!
//! #[derive(Debug, vexor::Error)]
//! pub enum QuotaError {
//!     #[error(fmt = describe_usage)]
//!     Exceeded { used: u64, limit: u64 },
//!     #[error("no quota set")]
//!     Unset,
//! }
//!
//! fn describe_usage(used: &u64, limit: &u64, f: &mut fmt::Formatter) -> fmt::Result {
//!     if limit == &0 {
//!         f.write_str("quota exceeded: nothing may be stored")
//!     } else {
//!         write!(f, "quota exceeded by {} bytes", used - limit)
//!     }
//! }
//!
//! let error = QuotaError::Exceeded { used: 120, limit: 100 };
//! assert_eq!(error.to_string(), "quota exceeded by 20 bytes");
//! ```
//!
//! The path may have generic arguments or be qualified
//! (`<T as Trait>::describe`). Structs write such a `Display` by hand instead.
//!
//! # Sources
//!
//! `source()` returns the field marked `#[source]`, or else the field named
//! `source`, or `None` when there is neither. The field's type must be an
//! error: a type that implements `std::error::Error`, or an error object such
//! as `Box<dyn Error + Send + Sync>`.
//!
//! ```
//! use std::error::Error as _;
//! use std::num::ParseIntError;
//!
//! #[derive(Debug, vexor::Error)]
//! #[error("bad port {text:?}")]
//! pub struct PortError {
//!     text: String,
//!     #[source]
//!     cause: ParseIntError,
//! }
//!
//! #[derive(Debug, vexor::Error)]
//! #[error("bad limit")]
//! pub struct LimitError {
//!     source: ParseIntError, // the source by its name
//! }
//!
//! let port = PortError { text: "80a".into(), cause: "80a".parse::<u16>().unwrap_err() };
//! assert_eq!(port.source().unwrap().to_string(), "invalid digit found in string");
//! let limit = LimitError { source: "".parse::<u8>().unwrap_err() };
//! assert_eq!(limit.source().unwrap().to_string(), "cannot parse integer from empty string");
//! ```
//!
//! A raw `r#source` is not the source by name, and a `#[source]` elsewhere in
//! the struct takes precedence over the name.
//!
//! ## `Option` sources
//!
//! A source of type `Option<E>` is the source when it holds one:
//!
//! ```
//! use std::error::Error as _;
//! use std::io;
//!
//! #[derive(Debug, vexor::Error)]
//! #[error("key {key} not found")]
//! pub struct NotFound {
//!     key: String,
//!     #[source]
//!     cause: Option<io::Error>,
//! }
//!
//! let plain = NotFound { key: "a".into(), cause: None };
//! assert!(plain.source().is_none());
//! let caused = NotFound { key: "b".into(), cause: Some(io::ErrorKind::NotFound.into()) };
//! assert_eq!(caused.source().unwrap().to_string(), "entity not found");
//! ```
//!
//! # Conversions: `#[from]`
//!
//! `#[from]` on a field derives `From<ThatType>`, so that `?` converts into
//! your error. The field is also the source. Besides it, the struct or variant
//! may hold only a backtrace field. A `#[from]` field of type `Option<E>`
//! derives `From<E>`.
//!
//! ```
//! use std::error::Error as _;
//! use std::num::ParseIntError;
//!
//! #[derive(Debug, vexor::Error)]
//! pub enum CliError {
//!     #[error("not a number")]
//!     Number(#[from] ParseIntError),
//!     #[error("formatting failed")]
//!     Fmt(#[from] std::fmt::Error),
//! }
//!
//! fn parse(text: &str) -> Result<i64, CliError> {
//!     Ok(text.parse::<i64>()?)
//! }
//!
//! let error = parse("ten").unwrap_err();
//! assert!(matches!(error, CliError::Number(_)));
//! assert_eq!(error.source().unwrap().to_string(), "invalid digit found in string");
//! ```
//!
//! ## With a backtrace
//!
//! When the struct or variant also has a backtrace field, the derived `From`
//! captures a backtrace into it (`Backtrace::capture()`, which records
//! frames when `RUST_BACKTRACE` or `RUST_LIB_BACKTRACE` asks for them):
//!
//! ```
//! # // With the feature `provide`, a nightly compiler would need the API's
//! # // feature gate here, which a stable one refuses: tests/nightly.rs
//! # // covers that build. Backtrace fields need the runtime's `std`.
//! # #[cfg(all(feature = "std", not(feature = "provide")))] fn main() {
//! use std::backtrace::{Backtrace, BacktraceStatus};
//! use std::io;
//!
//! #[derive(Debug, vexor::Error)]
//! #[error("i/o failed")]
//! pub struct IoFailed {
//!     #[from]
//!     source: io::Error,
//!     backtrace: Backtrace,
//! }
//!
//! let error = IoFailed::from(io::Error::new(io::ErrorKind::Other, "gone"));
//! assert!(matches!(
//!     error.backtrace.status(),
//!     BacktraceStatus::Captured | BacktraceStatus::Disabled
//! ));
//! # }
//! # #[cfg(not(all(feature = "std", not(feature = "provide"))))] fn main() {}
//! ```
//!
//! # Backtraces
//!
//! A field is the backtrace field when it is marked `#[backtrace]`, or else
//! when its type is a path whose last segment is `Backtrace` with no generic
//! arguments: `Backtrace` and `std::backtrace::Backtrace` count,
//! `Option<Backtrace>`, `&Backtrace` and `Box<Backtrace>` do not (mark those
//! `#[backtrace]`). An `Option<Backtrace>` field marked `#[backtrace]` is
//! filled with `Some` by `From`:
//!
//! ```
//! # #[cfg(all(feature = "std", not(feature = "provide")))] fn main() {
//! use std::backtrace::Backtrace;
//!
//! #[derive(Debug, vexor::Error)]
//! #[error("checksum mismatch")]
//! pub struct Corrupt {
//!     #[from]
//!     source: std::num::TryFromIntError,
//!     #[backtrace]
//!     trace: Option<Backtrace>,
//! }
//!
//! let error = Corrupt::from(u8::try_from(300_u32).unwrap_err());
//! assert!(error.trace.is_some());
//! # }
//! # #[cfg(not(all(feature = "std", not(feature = "provide"))))] fn main() {}
//! ```
//!
//! ## `#[backtrace]` on the source
//!
//! On the source field itself (`#[source] #[backtrace]`, or `#[from]
//! #[backtrace]`), `#[backtrace]` says that the error's backtrace is its
//! source's: `provide` passes a request for a backtrace on to the source,
//! which answers with its own, and `From` captures none. Use it where the
//! source already holds the backtrace of the failure, so that the chain
//! carries one backtrace, not two. (Without `provide`, the attribute changes
//! nothing.)
//!
//! ## `provide` on nightly
//!
//! The standard error trait can hand out a backtrace through `provide`, which
//! needs the unstable generic member access API. With the feature `provide`
//! on a compiler that has the API (nightly), the derive writes a `provide`
//! method for every type with a backtrace field: it offers that backtrace,
//! and forwards the request to the source. On a stable compiler, or without
//! the feature, no `provide` is written and nothing else changes.
//!
//! ```toml
//! [dependencies]
//! vexor = { version = "0.1", features = ["provide"] }
//! ```
//!
//! Features are unified across the build: once any crate enables `provide`,
//! every crate in that build whose types derive `Error` with a backtrace gets
//! `provide` methods, and each such crate must then say
//! `#![feature(error_generic_member_access)]`. So enable it in the final
//! binary or in a crate that already needs nightly, not in a library meant
//! for stable users.
//!
//! # Printing an error and its causes
//!
//! An error's `Display` is its own message only; its causes are behind
//! `source()`. [`Report`] prints both, in two forms:
//!
//! - `{}`: on one line, each message followed by `: ` and the next, for logs
//!   and one-line output;
//! - `{:#}` and `{:?}`: the message, a blank line, `Caused by:` and the
//!   causes, one a line, numbered from 0 when there are two or more.
//!
//! ```
//! use std::io;
//! use vexor::Report;
//!
//! #[derive(Debug, vexor::Error)]
//! #[error("could not load config")]
//! pub struct LoadError {
//!     #[from]
//!     source: ReadError,
//! }
//!
//! #[derive(Debug, vexor::Error)]
//! #[error("cannot read {path}")]
//! pub struct ReadError {
//!     path: String,
//!     source: io::Error,
//! }
//!
//! let source = io::Error::new(io::ErrorKind::NotFound, "No such file or directory");
//! let error = LoadError::from(ReadError { path: "app.toml".into(), source });
//! let report = Report::new(error);
//!
//! assert_eq!(
//!     report.to_string(),
//!     "could not load config: cannot read app.toml: No such file or directory"
//! );
//! assert_eq!(
//!     format!("{:?}", report),
//!     "could not load config
//!
//! Caused by:
//!    0: cannot read app.toml
//!    1: No such file or directory"
//! );
//! ```
//!
//! A single cause is not numbered, and the lines of a message after its
//! first line up under its text:
//!
//! ```text
//! could not load config
//!
//! Caused by:
//!       cannot read app.toml
//! ```
//!
//! `main` may return a `Report`: when it fails, the process prints `Error: `
//! and the multi-line form, and exits with status 1. `?` converts the error:
//!
//! ```no_run
//! # #[derive(Debug, vexor::Error)]
//! # #[error("could not load config")]
//! # pub struct LoadError;
//! # fn load() -> Result<(), LoadError> { Err(LoadError) }
//! fn main() -> Result<(), vexor::Report<LoadError>> {
//!     load()?;
//!     Ok(())
//! }
//! ```
//!
//! The layout is that of the standard library's `Report` (unstable) in its
//! pretty form: numbers right-aligned in four columns, the text from the
//! seventh, and the one-line form is that of its default form. Application
//! error libraries print the same shape (message, blank line, `Caused by:`,
//! causes numbered from 0) for `{:?}`; some of them print the one-line chain
//! for `{:#}`, which here is the multi-line form, since a `Report` is made to
//! print the chain and `{}` does that on one line. [`Report::pretty`] makes
//! every form one or the other, as the standard library's does.
//!
//! A report holds an error value, a `&dyn Error`, or a boxed error object
//! (`Box<dyn Error + Send + Sync>`, with `std`); [`Report::inner`] and
//! [`Report::into_inner`] give the error back. A boxed error object does not
//! implement the error trait, so `?` does not convert one into a report:
//! write `.map_err(Report::new)?`.
//!
//! ```
//! # #[cfg(feature = "std")] fn main() {
//! use std::error::Error;
//! use vexor::Report;
//!
//! let boxed: Box<dyn Error + Send + Sync> = "lost connection".into();
//! assert_eq!(Report::new(boxed).to_string(), "lost connection");
//!
//! let error = std::fmt::Error;
//! let object: &dyn Error = &error;
//! assert_eq!(Report::new(object).to_string(), "an error occurred when formatting an argument");
//! # }
//! # #[cfg(not(feature = "std"))] fn main() {}
//! ```
//!
//! [`sources`] walks the causes without printing them: each `source()` in
//! turn, from the first (not the error itself). It stops where an error comes
//! round again, so a chain that loops back on itself ends, and after 128
//! causes at the latest.
//!
//! ```
//! # #[derive(Debug, vexor::Error)]
//! # #[error("could not load config")]
//! # pub struct LoadError { #[from] source: std::io::Error }
//! let error = LoadError::from(std::io::Error::from(std::io::ErrorKind::NotFound));
//! let deepest = vexor::sources(&error).last().unwrap();
//! assert_eq!(deepest.to_string(), "entity not found");
//! ```
//!
//! With the feature `provide` on a nightly compiler, the multi-line form can
//! end with a backtrace: [`Report::show_backtrace`]`(true)` shows the first
//! captured backtrace that the error or one of its causes offers through
//! `provide`, after a blank line and `Stack backtrace:`. Never unless asked,
//! never in the one-line form, and elsewhere there is none to show:
//!
//! ```
//! # #[derive(Debug, vexor::Error)]
//! # #[error("timed out")]
//! # pub struct Timeout;
//! let report = vexor::Report::new(Timeout).show_backtrace(true);
//! assert_eq!(format!("{:?}", report), "timed out"); // nothing offers one
//! ```
//!
//! `Report` and `sources` need only `core`: they work without `std` too.
//!
//! # Where an error was raised
//!
//! A field marked `#[location]`, of type `&'static
//! core::panic::Location<'static>`, is filled by the derived `From` with the
//! location of its caller, and that `from` tracks its caller: `?` records the
//! file, line and column of the expression it applies to. It costs one
//! pointer, where a backtrace would cost a capture. The message may print it
//! (`Location` displays as `file:line:column`); nothing else does: a
//! [`Report`] shows it only where the message does.
//!
//! ```
//! use std::num::ParseIntError;
//! use std::panic::Location;
//!
//! #[derive(Debug, vexor::Error)]
//! #[error("bad port at {location}")]
//! pub struct PortError {
//!     #[from]
//!     source: ParseIntError,
//!     #[location]
//!     location: &'static Location<'static>,
//! }
//!
//! fn port(text: &str) -> Result<u16, PortError> {
//!     Ok(text.parse()?)
//! }
//!
//! let error = port("80a").unwrap_err();
//! assert_eq!(error.location.line(), line!() - 4); // the line of the `?`
//! assert!(error.to_string().starts_with("bad port at "));
//! ```
//!
//! A struct or variant with a `#[from]` field may hold a location field
//! beside its source and its backtrace field, in any order; a variant
//! writes `#[location]` on its field the same way. The location is the
//! caller of `from`: `?`, `From::from(e)` or `e.into()` written in your code.
//! A conversion passed by name to a function that calls it, such as
//! `.map_err(PortError::from)`, records the line inside that function
//! instead; write `?` or a closure there. `#[location]` works without `std`.
//!
//! # Generic types
//!
//! The derive adds the where clauses a generic type needs, from how each type
//! parameter is used: a field shown with `{0}` needs `Display`, with `{0:?}`
//! `Debug`; a source field needs `std::error::Error + 'static`; a `From`
//! conversion needs nothing more.
//!
//! ```
//! use std::error::Error as _;
//! use std::fmt::Debug;
//!
//! #[derive(Debug, vexor::Error)]
//! pub enum LookupError<K: Debug, E> {
//!     #[error("no entry for {0:?}")]
//!     Missing(K),
//!     #[error("backend failed")]
//!     Backend(#[source] E),
//! }
//!
//! let missing: LookupError<&str, std::fmt::Error> = LookupError::Missing("id");
//! assert_eq!(missing.to_string(), r#"no entry for "id""#);
//! let failed: LookupError<u8, std::fmt::Error> = LookupError::Backend(std::fmt::Error);
//! assert!(failed.source().is_some());
//! ```
//!
//! Here `Display` holds for any `K: Debug` and `Error` for `E: Error +
//! 'static`, without bounds on the type's declaration. A parameter behind a
//! reference (`&'a T`) gets no inferred bound: write `T: Display` (or what the
//! placeholder needs) on the type yourself.
//!
//! # Error types written by macros
//!
//! A `macro_rules!` macro may define error types that derive `Error`, and
//! they work as the same type written out by hand, whichever tokens come
//! from the macro's body and which from its caller: the message, the field
//! names, `#[source]`, `#[from]`, backtrace fields, `transparent`,
//! `fmt = path`, explicit arguments, and macros that call other macros.
//!
//! A message written by the caller may name fields that the macro writes:
//!
//! ```
//! macro_rules! status_errors {
//!     ($($name:ident = $message:literal,)*) => {$(
//!         #[derive(Debug, vexor::Error)]
//!         #[error($message)]
//!         pub struct $name {
//!             code: u16,
//!             url: String,
//!         }
//!     )*};
//! }
//!
//! status_errors! {
//!     NotFound = "{url} not found ({code})",
//!     Denied = "access to {url} denied: status {code:#x}",
//! }
//!
//! let error = NotFound { code: 404, url: "/a".into() };
//! assert_eq!(error.to_string(), "/a not found (404)");
//! let error = Denied { code: 403, url: "/b".into() };
//! assert_eq!(error.to_string(), "access to /b denied: status 0x193");
//! ```
//!
//! and a message written in the macro may name fields that the caller
//! writes, by `{name}` or as an explicit argument `.name`:
//!
//! ```
//! use std::num::ParseIntError;
//!
//! macro_rules! setting_error {
//!     ($name:ident { $($fields:tt)* }) => {
//!         #[derive(Debug, vexor::Error)]
//!         #[error("setting `{key}`: {}", .reason)]
//!         pub struct $name { $($fields)* }
//!     };
//! }
//!
//! setting_error!(PortError {
//!     key: &'static str,
//!     reason: String,
//!     #[source]
//!     cause: ParseIntError,
//! });
//!
//! let cause = "80a".parse::<u16>().unwrap_err();
//! let error = PortError { key: "port", reason: "not a number".into(), cause };
//! assert_eq!(error.to_string(), "setting `port`: not a number");
//! assert!(std::error::Error::source(&error).is_some());
//! ```
//!
//! The caller may also pass the field names in and the macro use them, as
//! `.$field`:
//!
//! ```
//! macro_rules! one_field {
//!     ($name:ident, $field:ident) => {
//!         #[derive(Debug, vexor::Error)]
//!         #[error("{} is not allowed", .$field)]
//!         pub struct $name {
//!             $field: String,
//!         }
//!     };
//! }
//!
//! one_field!(Forbidden, path);
//! assert_eq!(Forbidden { path: "/etc".into() }.to_string(), "/etc is not allowed");
//! ```
//!
//! One shape does not work: when the macro writes the derive and the caller
//! writes an explicit argument that names `self` (`self.code`). That `self`
//! belongs to the caller, who has none in scope, just as the caller cannot
//! name the macro's local variables. Write `.code` instead: the leading dot
//! reads the field whoever wrote it.
//!
//! ```compile_fail,E0424
//! macro_rules! derive_error {
//!     ($($item:tt)*) => {
//!         #[derive(Debug, vexor::Error)]
//!         $($item)*
//!     };
//! }
//!
//! derive_error! {
//!     #[error("code {}", self.code)]
//!     pub struct Exit {
//!         code: i32,
//!     }
//! }
//! ```
//!
//! # `no_std`
//!
//! Without its default feature `std`, the runtime needs only `core`, and the
//! derived code then names only `core` (backtrace fields need `std`):
//!
//! ```toml
//! [dependencies]
//! vexor = { version = "0.1", default-features = false }
//! ```
//!
//! ```
//! use core::fmt;
//!
//! #[derive(Debug, vexor::Error)]
//! pub enum DecodeError {
//!     #[error("unexpected end after {0} bytes")]
//!     Truncated(usize),
//!     #[error("bad tag {tag:#04x}")]
//!     BadTag { tag: u8 },
//!     #[error(transparent)]
//!     Format(#[from] fmt::Error),
//! }
//!
//! assert_eq!(DecodeError::BadTag { tag: 7 }.to_string(), "bad tag 0x07");
//! ```
//!
//! `no_std` needs Rust 1.81, where the error trait moved into `core`.
//! [`Report`], [`sources`] and `#[location]` work there as well; only the
//! boxed error objects need `std`.
//!
//! # Supported Rust
//!
//! - Rust 1.63 or newer with `std`; backtrace fields need 1.65, where
//!   `std::backtrace::Backtrace` is stable (an older compiler gets the
//!   derive's own error at the field); `no_std` needs 1.81 (an older one
//!   gets "vexor without its `std` feature needs Rust 1.81 or newer").
//! - Editions 2018, 2021 and 2024. (Edition 2015 is not supported: `#[from]`
//!   there fails to resolve `core`.)
//! - A C++20 compiler for the derive: GCC 12 or clang 14 or newer. `CXX`
//!   chooses it, `CXXFLAGS` adds flags, `AR` chooses the archiver, and
//!   `VEXOR_CXX_STDLIB` names the C++ runtime to link (default `stdc++`, for
//!   example `c++` for libc++, empty for none).
//!
//! # Mistakes it rejects
//!
//! The derive answers misuse with a compile error at the attribute or field
//! at fault. The commonest:
//!
//! A `#[from]` type with another field besides the source: `From` could not
//! fill it ("deriving From requires no fields other than source and
//! backtrace").
//!
//! ```compile_fail
//! #[derive(Debug, vexor::Error)]
//! #[error("read failed")]
//! pub struct ReadError {
//!     path: String,
//!     #[from]
//!     source: std::io::Error,
//! }
//! ```
//!
//! `transparent` on more than one field ("#[error(transparent)] requires
//! exactly one field"):
//!
//! ```compile_fail
//! #[derive(Debug, vexor::Error)]
//! #[error(transparent)]
//! pub struct Wrapper(std::io::Error, String);
//! ```
//!
//! `#[location]` on the `#[from]` field itself: that field holds the source
//! ("not expected here; the #\[location\] attribute belongs on a field of its
//! own, beside the #\[from\] field"). Twice in one struct or variant, or on a
//! struct, enum or variant rather than a field, is refused as well.
//!
//! ```compile_fail
//! #[derive(Debug, vexor::Error)]
//! #[error("read failed")]
//! pub struct ReadError {
//!     #[from]
//!     #[location]
//!     source: std::io::Error,
//! }
//! ```
//!
//! A variant without a message where others have one ("missing
//! #[error("...")] display attribute"):
//!
//! ```compile_fail
//! #[derive(Debug, vexor::Error)]
//! pub enum Mixed {
//!     #[error("first")]
//!     First,
//!     Second,
//! }
//! ```
//!
//! `fmt = path` on a struct ("#[error(fmt = ...)] is only supported in
//! enums; for a struct, handwrite your own Display impl"):
//!
//! ```compile_fail
//! # fn show(f: &mut std::fmt::Formatter) -> std::fmt::Result { f.write_str("x") }
//! #[derive(Debug, vexor::Error)]
//! #[error(fmt = show)]
//! pub struct NoFmt;
//! ```
//!
//! A source that is not an error, such as a `String`: the compiler says that
//! `String` does not implement `std::error::Error`, at the `#[source]`:
//!
//! ```compile_fail,E0599
//! #[derive(Debug, vexor::Error)]
//! #[error("failed")]
//! pub struct Failed {
//!     #[source]
//!     reason: String,
//! }
//! ```
//!
//! A placeholder whose field lacks the trait its spec names: here `Vec<u8>` is
//! not `Display`, and the compiler says so at the format string:
//!
//! ```compile_fail,E0599
//! #[derive(Debug, vexor::Error)]
//! #[error("bad bytes {bytes}")]
//! pub struct BadBytes {
//!     bytes: Vec<u8>,
//! }
//! ```
//!
//! A type that derives `Error` must also implement `Debug`, as the error trait
//! requires:
//!
//! ```compile_fail,E0277
//! #[derive(vexor::Error)]
//! #[error("no debug")]
//! pub struct NoDebug;
//! ```
#![no_std]

#[cfg(feature = "std")]
extern crate std;

/// Derives the standard error trait and `Display`, and `From` for `#[from]`
/// fields. The [crate-level guide](crate) shows every attribute.
pub use vexor_impl::Error;

mod report;
pub use report::{sources, Report, Reportable, Sources};

/// Items the generated code calls. Not a public API: they change with the
/// derive.
#[doc(hidden)]
pub mod __private {
    use core::fmt::{self, Display, Pointer};
    use core::panic::UnwindSafe;

    /// The standard error trait.
    #[cfg(not(feature = "std"))]
    pub use core::error::Error;
    // Said in so many words, beside the unresolved `core::error` above.
    #[cfg(not(feature = "std"))]
    #[vexor_impl::__cfg(no_core_error)]
    const _: () = {
        compile_error!(
            "vexor without its `std` feature needs Rust 1.81 or newer, whose `core` has the error \
             trait; with an older compiler, enable the `std` feature"
        );
    };
    /// The standard error trait.
    #[cfg(feature = "std")]
    pub use std::error::Error;

    /// A backtrace, captured by generated `From` impls.
    #[cfg(feature = "std")]
    #[vexor_impl::__cfg(backtrace)]
    pub use std::backtrace::Backtrace;

    /// Views an error value or error object as `&dyn Error`.
    pub trait AsDynError<'a> {
        /// This error as a trait object.
        fn as_dyn_error(&self) -> &(dyn Error + 'a);
    }

    impl<'a, T: Error + 'a> AsDynError<'a> for T {
        #[inline]
        fn as_dyn_error(&self) -> &(dyn Error + 'a) {
            self
        }
    }

    // An unsized error object is already `dyn Error`, less its auto traits.
    macro_rules! dyn_error_impls {
        ($([$($bound:ident)*])*) => {$(
            impl<'a> AsDynError<'a> for dyn Error $(+ $bound)* + 'a {
                #[inline]
                fn as_dyn_error(&self) -> &(dyn Error + 'a) {
                    self
                }
            }
        )*};
    }
    dyn_error_impls! {
        [] [Send] [Sync] [UnwindSafe]
        [Send Sync] [Send UnwindSafe] [Sync UnwindSafe] [Send Sync UnwindSafe]
    }

    /// Gives `Display` to a field binding (a reference to the field), so that
    /// `{field}` works for paths as well as for `Display` types.
    pub trait AsDisplay<'a> {
        /// What the binding displays as.
        type Target: Display;
        /// The binding, ready to display.
        fn as_display(&'a self) -> Self::Target;
    }

    impl<'a, T: Display + ?Sized + 'a> AsDisplay<'a> for &T {
        type Target = &'a T;
        #[inline]
        fn as_display(&'a self) -> &'a T {
            self
        }
    }

    #[cfg(feature = "std")]
    impl<'a> AsDisplay<'a> for std::path::Path {
        type Target = std::path::Display<'a>;
        #[inline]
        fn as_display(&'a self) -> Self::Target {
            self.display()
        }
    }

    #[cfg(feature = "std")]
    impl<'a> AsDisplay<'a> for std::path::PathBuf {
        type Target = std::path::Display<'a>;
        #[inline]
        fn as_display(&'a self) -> Self::Target {
            self.display()
        }
    }

    /// A field binding formatted with `{name:p}`: formats the field's own
    /// value with the placeholder's flags.
    pub struct Var<'a, T: ?Sized>(pub &'a T);

    impl<T: PointerField + ?Sized> Pointer for Var<'_, T> {
        #[inline]
        fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
            self.0.fmt_pointer(formatter)
        }
    }

    /// What a field formatted with `{name:p}` must be: `Pointer`. A trait of
    /// its own, so that the compiler's message about a field that is not
    /// names the field's type and `Pointer` first, not this crate's wrapper
    /// (the blanket impl is kept out of the message for that).
    #[vexor_impl::__cfg(
        diagnostic,
        diagnostic::on_unimplemented(
            message = "`{Self}` cannot be formatted with `:p`: it does not implement `Pointer`",
            label = "a field formatted with `:p` must implement `std::fmt::Pointer`",
            note = "`:p` prints an address: give the field a reference, raw pointer or smart pointer type"
        )
    )]
    pub trait PointerField {
        /// Formats the field as `Pointer` does.
        fn fmt_pointer(&self, formatter: &mut fmt::Formatter) -> fmt::Result;
    }

    #[vexor_impl::__cfg(diagnostic, diagnostic::do_not_recommend)]
    impl<T: Pointer + ?Sized> PointerField for T {
        #[inline]
        fn fmt_pointer(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
            Pointer::fmt(self, formatter)
        }
    }

    /// The markers of [`Reportable`](crate::Reportable): an error value, and
    /// a boxed error object.
    pub enum ErrorValue {}
    /// See [`ErrorValue`].
    pub enum ErrorObject {}

    /// `VexorProvide`, which forwards a `provide` request to a source error,
    /// where the compiler has generic member access; elsewhere the glob
    /// brings in nothing.
    #[cfg(feature = "provide")]
    #[allow(unused_imports)]
    pub use vexor_provide::*;
}
