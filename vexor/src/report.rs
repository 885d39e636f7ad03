//! `Report`, which prints an error with its causes, and `sources`, the
//! iterator over those causes.

use crate::__private::Error;
use core::fmt::{self, Write};
use core::iter::FusedIterator;

/// The most sources [`Sources`] yields: a longer chain is cut there.
const MAX_SOURCES: usize = 128;

/// The causes of `error`: its `source()`, that one's `source()`, and so on.
///
/// The iterator starts with the first source, not with `error` itself. It
/// ends where the chain ends, where an error would come round a second time
/// (a chain that loops back on itself is walked once), and at the latest
/// after 128 sources. An error is known by its address and type, so a
/// reference to `error` that the chain leads back to is not `error` itself:
/// pass the error, not a reference to it, where a chain may loop.
///
/// ```
/// use std::io;
///
/// #[derive(Debug, vexor::Error)]
/// #[error("cannot load the config")]
/// pub struct LoadError {
///     #[from]
///     source: ReadError,
/// }
///
/// #[derive(Debug, vexor::Error)]
/// #[error("cannot read app.toml")]
/// pub struct ReadError {
///     #[from]
///     source: io::Error,
/// }
///
/// let error = LoadError::from(ReadError::from(io::Error::from(io::ErrorKind::NotFound)));
/// let causes: Vec<String> = vexor::sources(&error).map(|e| e.to_string()).collect();
/// assert_eq!(causes, ["cannot read app.toml", "entity not found"]);
/// ```
#[inline]
pub fn sources<'a>(error: &'a (dyn Error + 'a)) -> Sources<'a> {
    Sources {
        first: error,
        next: error.source(),
        taken: 0,
    }
}

/// The iterator [`sources`] returns.
#[derive(Clone, Debug)]
pub struct Sources<'a> {
    first: &'a (dyn Error + 'a),
    next: Option<&'a (dyn Error + 'static)>,
    taken: usize,
}

impl<'a> Sources<'a> {
    /// Whether `error` is the first error or one of the sources yielded so
    /// far: the same value (same address and type; a source that is its
    /// error's first field shares its address but not its type). The chain
    /// is walked again from the start, which costs nothing much for the
    /// short chains errors have, and needs no memory.
    #[inline]
    fn seen(&self, error: &(dyn Error + 'static)) -> bool {
        let error: *const (dyn Error + 'a) = error;
        let mut earlier: Option<&(dyn Error + 'a)> = Some(self.first);
        for _ in 0..=self.taken {
            match earlier {
                Some(known) => {
                    #[allow(unknown_lints, ambiguous_wide_pointer_comparisons)]
                    if core::ptr::eq(known, error) {
                        return true;
                    }
                    earlier = known.source().map(|source| source as &(dyn Error + 'a));
                }
                None => return false,
            }
        }
        false
    }
}

impl<'a> Iterator for Sources<'a> {
    type Item = &'a (dyn Error + 'static);

    #[inline]
    fn next(&mut self) -> Option<Self::Item> {
        let error = self.next.take()?;
        if self.taken == MAX_SOURCES || self.seen(error) {
            return None;
        }
        self.taken += 1;
        self.next = error.source();
        Some(error)
    }
}

impl FusedIterator for Sources<'_> {}

/// An error that a [`Report`] can print: a type that implements the error
/// trait (`K` is then a marker type of this crate), or, with `std`, a boxed
/// error object such as `Box<dyn Error + Send + Sync>`, which does not.
pub trait Reportable<K> {
    /// The error as a trait object.
    fn as_error(&self) -> &(dyn Error + '_);
}

impl<T: Error> Reportable<crate::__private::ErrorValue> for T {
    fn as_error(&self) -> &(dyn Error + '_) {
        self
    }
}

#[cfg(feature = "std")]
macro_rules! boxed_reportable {
    ($([$($bound:ident)*])*) => {$(
        impl<'a> Reportable<crate::__private::ErrorObject> for std::boxed::Box<dyn Error $(+ $bound)* + 'a> {
            #[inline]
            fn as_error(&self) -> &(dyn Error + '_) {
                &**self
            }
        }
    )*};
}
#[cfg(feature = "std")]
boxed_reportable!([] [Send] [Sync] [Send Sync]);

/// An error with its causes, for printing: the error's message, then the
/// message of each of its [`sources`].
///
/// - `{}`, [`Display`](fmt::Display), prints them on one line, separated by
///   `: `;
/// - `{:#}` and `{:?}`, [`Debug`](fmt::Debug), print the multi-line form:
///   the message, a blank line, `Caused by:` and the sources, one a line,
///   indented, numbered from 0 when there are two or more.
///
/// `fn main() -> Result<(), Report<E>>` prints the `Debug` form when `main`
/// fails, and `?` converts an `E` into a `Report<E>`. The crate's guide shows
/// both forms.
pub struct Report<E> {
    error: E,
    as_error: fn(&E) -> &(dyn Error + '_),
    pretty: Option<bool>,
    show_backtrace: bool,
}

impl<E> Report<E> {
    /// A report of `error`: an error value, a reference to an error object
    /// (`&dyn Error`), or a boxed error object.
    pub fn new<K>(error: E) -> Self
    where
        E: Reportable<K>,
    {
        Report {
            error,
            as_error: E::as_error,
            pretty: None,
            show_backtrace: false,
        }
    }

    /// The error reported.
    pub fn inner(&self) -> &E {
        &self.error
    }

    /// The error reported, taken out of the report.
    pub fn into_inner(self) -> E {
        self.error
    }

    /// `true`: every form prints the multi-line form, `{}` too; `false`: every
    /// form prints the one-line form, `{:?}` too. Unset, `{}` prints one line
    /// and `{:#}` and `{:?}` several.
    #[must_use]
    pub fn pretty(mut self, pretty: bool) -> Self {
        self.pretty = Some(pretty);
        self
    }

    /// Whether the multi-line form ends with a backtrace: the first captured
    /// one that the error or a source offers through `provide`. That needs
    /// the feature `provide` on a compiler with the generic member access API
    /// (nightly); elsewhere there is none to show, and the report is the same
    /// as without it. Off by default.
    #[must_use]
    pub fn show_backtrace(mut self, show_backtrace: bool) -> Self {
        self.show_backtrace = show_backtrace;
        self
    }

    fn write(&self, formatter: &mut fmt::Formatter<'_>, multi_line: bool) -> fmt::Result {
        let error = (self.as_error)(&self.error);
        let multi_line = self.pretty.unwrap_or(multi_line);
        if !multi_line {
            write!(formatter, "{}", error)?;
            for source in sources(error) {
                write!(formatter, ": {}", source)?;
            }
            return Ok(());
        }
        write!(Layout::new(formatter, ""), "{}", error)?;
        let mut causes = sources(error);
        if let Some(first) = causes.next() {
            formatter.write_str("\n\nCaused by:")?;
            let numbered = causes.clone().next().is_some();
            for (n, source) in core::iter::once(first).chain(causes).enumerate() {
                if numbered {
                    write!(formatter, "\n{:>4}: ", n)?;
                } else {
                    formatter.write_str("\n      ")?;
                }
                write!(Layout::new(formatter, "      "), "{}", source)?;
            }
        }
        if self.show_backtrace {
            write_backtrace(formatter, error)?;
        }
        Ok(())
    }
}

/// The first captured backtrace of the chain, after a blank line.
#[cfg(feature = "provide")]
#[inline]
fn write_backtrace(formatter: &mut fmt::Formatter<'_>, error: &dyn Error) -> fmt::Result {
    let found = vexor_provide::captured_backtrace(error)
        .or_else(|| sources(error).find_map(vexor_provide::captured_backtrace));
    match found {
        Some(backtrace) => {
            formatter.write_str("\n\nStack backtrace:\n")?;
            write!(Layout::new(formatter, ""), "{}", backtrace)
        }
        None => Ok(()),
    }
}

#[cfg(not(feature = "provide"))]
#[inline]
fn write_backtrace(_: &mut fmt::Formatter<'_>, _: &dyn Error) -> fmt::Result {
    Ok(())
}

/// Writes a message into the multi-line form: each line after the first
/// indented by `indent` (empty lines not), trailing line breaks dropped.
struct Layout<'a, 'b> {
    formatter: &'a mut fmt::Formatter<'b>,
    indent: &'static str,
    line_breaks: usize,
}

impl<'a, 'b> Layout<'a, 'b> {
    #[inline]
    fn new(formatter: &'a mut fmt::Formatter<'b>, indent: &'static str) -> Self {
        Layout {
            formatter,
            indent,
            line_breaks: 0,
        }
    }
}

impl Write for Layout<'_, '_> {
    #[inline]
    fn write_str(&mut self, text: &str) -> fmt::Result {
        let mut lines = text.split('\n');
        // `split` yields at least one piece; each further one follows a break.
        let mut piece = lines.next().unwrap_or("");
        loop {
            if !piece.is_empty() {
                if self.line_breaks > 0 {
                    for _ in 0..self.line_breaks {
                        self.formatter.write_str("\n")?;
                    }
                    self.formatter.write_str(self.indent)?;
                    self.line_breaks = 0;
                }
                self.formatter.write_str(piece)?;
            }
            match lines.next() {
                Some(next) => {
                    self.line_breaks += 1;
                    piece = next;
                }
                None => return Ok(()),
            }
        }
    }
}

impl<E> fmt::Display for Report<E> {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        let alternate = formatter.alternate();
        self.write(formatter, alternate)
    }
}

impl<E> fmt::Debug for Report<E> {
    fn fmt(&self, formatter: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.write(formatter, true)
    }
}

impl<E: Error> From<E> for Report<E> {
    fn from(error: E) -> Self {
        Report::new(error)
    }
}
