//! Error types that need `std`: I/O errors, paths and backtraces. Compiled
//! under the same strict lints as the core shapes.

use std::backtrace::Backtrace;
use std::error::Error;
use std::io;
use std::path::{Path, PathBuf};

/// An I/O error with the file it concerns.
#[derive(Debug, vexor::Error)]
#[error("cannot read {path}")]
pub struct ReadError {
    path: PathBuf,
    #[source]
    source: io::Error,
}

/// A borrowed path in the message.
#[derive(Debug, vexor::Error)]
#[error("missing {path} ({path:?})")]
pub struct Missing<'a> {
    path: &'a Path,
}

/// A conversion that captures a backtrace.
#[derive(Debug, vexor::Error)]
#[error("i/o")]
pub struct IoError {
    #[from]
    source: io::Error,
    backtrace: Backtrace,
}

/// An optional backtrace.
#[derive(Debug, vexor::Error)]
#[error("maybe traced")]
pub struct MaybeTraced {
    #[backtrace]
    trace: Option<Backtrace>,
}

/// The source carries the backtrace.
#[derive(Debug, vexor::Error)]
#[error("forwarded")]
pub struct Forwarded {
    #[from]
    #[backtrace]
    source: IoError,
}

/// An application error over the library errors.
#[derive(Debug, vexor::Error)]
pub enum AppError {
    /// Reading failed.
    #[error("read")]
    Read(#[from] ReadError),
    /// Any other I/O error.
    #[error(transparent)]
    Io(#[from] io::Error),
    /// With a backtrace.
    #[error("traced")]
    Traced {
        /// The cause.
        #[from]
        source: std::num::ParseIntError,
        /// Captured on conversion.
        backtrace: Backtrace,
    },
    /// Anything.
    #[error("other: {0}")]
    Other(Box<dyn Error + Send + Sync>),
    /// A path in a variant.
    #[error("at {path}")]
    At {
        /// Which file.
        path: PathBuf,
    },
}
