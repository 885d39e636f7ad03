//! Error types shaped like those of widely used libraries and applications,
//! each checked for its messages, its source chain and its conversions.

use std::error::Error;
use std::io;
use std::num::ParseIntError;
use std::time::Duration;

fn chain(error: &dyn Error) -> Vec<String> {
    std::iter::successors(Some(error), |&e| e.source())
        .map(ToString::to_string)
        .collect()
}

fn io_error(message: &'static str) -> io::Error {
    io::Error::new(io::ErrorKind::PermissionDenied, message)
}

/// A configuration loader: file errors with the path, parse errors with
/// the key, and bare I/O errors passed through.
mod config {
    use std::io;
    use std::num::ParseIntError;
    use std::path::PathBuf;

    /// Everything loading a configuration can run into.
    #[derive(Debug, vexor::Error)]
    pub enum ConfigError {
        /// The file could not be read.
        #[error("failed to read {path}")]
        Read {
            /// Which file.
            path: PathBuf,
            /// Why.
            #[source]
            source: io::Error,
        },
        /// A value is not a number.
        #[error("invalid value for `{key}`")]
        Value {
            key: String,
            /// Found by its name.
            source: ParseIntError,
        },
        /// Anything else the file system said.
        #[error(transparent)]
        Io(#[from] io::Error),
    }

    pub fn read(path: &str) -> Result<String, ConfigError> {
        std::fs::read_to_string(path).map_err(|source| ConfigError::Read {
            path: path.into(),
            source,
        })
    }

    pub fn port(text: &str) -> Result<u16, ConfigError> {
        text.parse().map_err(|source| ConfigError::Value {
            key: "port".into(),
            source,
        })
    }

    pub fn current_dir() -> Result<PathBuf, ConfigError> {
        Ok(std::env::current_dir()?)
    }
}

#[test]
fn config_loader() {
    use config::ConfigError;

    let error = config::read("/nonexistent/vexor.toml").unwrap_err();
    let source = match &error {
        ConfigError::Read { source, .. } => source,
        other => panic!("{other:?}"),
    };
    assert_eq!(source.kind(), io::ErrorKind::NotFound);
    assert_eq!(chain(&error)[0], "failed to read /nonexistent/vexor.toml");
    assert_eq!(chain(&error).len(), 2);

    let error = config::port("80a").unwrap_err();
    assert_eq!(
        chain(&error),
        ["invalid value for `port`", "invalid digit found in string"]
    );

    let error: ConfigError = io_error("denied").into();
    assert_eq!(chain(&error), ["denied"]);
    assert!(config::current_dir().is_ok());
}

/// A parser: errors that point into the input by line and column.
mod syntax {
    /// A position in the input, 1-based.
    #[derive(Debug, Clone, Copy, PartialEq)]
    pub struct Position {
        pub line: usize,
        pub column: usize,
    }

    #[derive(Debug, PartialEq, vexor::Error)]
    #[error("{line}:{column}: expected {expected}, found {found:?}")]
    pub struct SyntaxError {
        pub line: usize,
        pub column: usize,
        pub expected: &'static str,
        pub found: char,
    }

    #[derive(Debug, vexor::Error)]
    pub enum ParseError {
        #[error("syntax error at line {}", .0.line)]
        Syntax(#[from] SyntaxError),
        #[error("unexpected end of input at {}:{}", .0.line, .0.column)]
        Eof(Position),
        #[error("number out of range at {}:{}", .at.line, .at.column)]
        Range {
            at: Position,
            #[source]
            source: std::num::ParseIntError,
        },
    }

    /// Accepts a comma-separated list of small numbers.
    pub fn parse(input: &str) -> Result<Vec<u8>, ParseError> {
        let mut numbers = Vec::new();
        for (row, line) in input.lines().enumerate() {
            let mut column = 1;
            for item in line.split(',') {
                let at = Position {
                    line: row + 1,
                    column,
                };
                if let Some(found) = item.chars().find(|c| !c.is_ascii_digit()) {
                    Err::<(), _>(SyntaxError {
                        line: at.line,
                        column: at.column + item.find(found).unwrap(),
                        expected: "a digit",
                        found,
                    })?;
                }
                if item.is_empty() {
                    return Err(ParseError::Eof(at));
                }
                numbers.push(
                    item.parse()
                        .map_err(|source| ParseError::Range { at, source })?,
                );
                column += item.len() + 1;
            }
        }
        Ok(numbers)
    }
}

#[test]
fn parser_with_positions() {
    use syntax::{parse, ParseError, SyntaxError};

    assert_eq!(parse("1,2\n3").unwrap(), [1, 2, 3]);
    let error = parse("1,2\n3,x4").unwrap_err();
    assert_eq!(
        chain(&error),
        [
            "syntax error at line 2",
            r#"2:3: expected a digit, found 'x'"#
        ]
    );
    let inner = match &error {
        ParseError::Syntax(inner) => inner,
        other => panic!("{other:?}"),
    };
    assert_eq!(
        *inner,
        SyntaxError {
            line: 2,
            column: 3,
            expected: "a digit",
            found: 'x'
        }
    );
    assert_eq!(
        chain(&parse("7,").unwrap_err()),
        ["unexpected end of input at 1:3"]
    );
    assert_eq!(
        chain(&parse("1\n2,300").unwrap_err()),
        [
            "number out of range at 2:3",
            "number too large to fit in target type"
        ]
    );
}

/// An application error made of the errors of its layers.
mod app {
    use std::error::Error;
    use std::time::Duration;

    #[derive(Debug, vexor::Error)]
    pub enum DbError {
        #[error("connection refused by {host}")]
        Refused { host: String },
        #[error("query failed: {query}")]
        Query {
            query: &'static str,
            #[source]
            cause: Box<dyn Error + Send + Sync>,
        },
    }

    #[derive(Debug, vexor::Error)]
    pub enum NetError {
        #[error("timed out after {0:?}")]
        Timeout(Duration),
        #[error("status {status}: {body}")]
        Status { status: u16, body: String },
    }

    #[derive(Debug, vexor::Error)]
    pub enum AppError {
        #[error("database error")]
        Db(#[from] DbError),
        #[error(transparent)]
        Net(#[from] NetError),
        #[error("{0}")]
        Other(#[from] Box<dyn Error + Send + Sync>),
    }

    pub fn lookup(step: u8) -> Result<(), AppError> {
        match step {
            0 => Err(DbError::Refused {
                host: "db:5432".into(),
            })?,
            1 => Err(DbError::Query {
                query: "SELECT 1",
                cause: "syntax".into(),
            })?,
            2 => Err(NetError::Timeout(Duration::from_millis(1500)))?,
            3 => Err(NetError::Status {
                status: 503,
                body: "busy".into(),
            })?,
            4 => Err(Box::<dyn Error + Send + Sync>::from("plain text"))?,
            _ => Ok(()),
        }
    }
}

#[test]
fn nested_enums_of_enums() {
    let want: [&[&str]; 5] = [
        &["database error", "connection refused by db:5432"],
        &["database error", "query failed: SELECT 1", "syntax"],
        &["timed out after 1.5s"],
        &["status 503: busy"],
        &["plain text", "plain text"],
    ];
    for (step, want) in want.into_iter().enumerate() {
        let error = app::lookup(step as u8).unwrap_err();
        assert_eq!(chain(&error), want, "{error:?}");
    }
    assert!(app::lookup(5).is_ok());
    assert!(matches!(
        app::lookup(2),
        Err(app::AppError::Net(app::NetError::Timeout(d))) if d == Duration::from_millis(1500)
    ));
}

/// A lexer whose errors borrow from the input they describe.
mod lexer {
    use std::num::ParseIntError;

    #[derive(Debug, vexor::Error)]
    pub enum LexError<'src> {
        #[error("unexpected {ch:?} in {input:?}")]
        Unexpected { input: &'src str, ch: char },
        #[error("bad number {text}")]
        Number {
            text: &'src str,
            #[source]
            source: ParseIntError,
        },
    }

    #[derive(Debug, vexor::Error)]
    #[error("in {context}: {inner}")]
    pub struct Located<'a, 'src> {
        pub context: &'a str,
        #[source]
        pub inner: ParseIntError,
        pub tokens: &'a [&'src str],
    }

    pub fn number(input: &str) -> Result<i64, LexError<'_>> {
        if let Some(ch) = input.chars().find(|c| c.is_alphabetic()) {
            return Err(LexError::Unexpected { input, ch });
        }
        input.parse().map_err(|source| LexError::Number {
            text: input,
            source,
        })
    }
}

#[test]
fn lifetimes_in_fields() {
    let input = String::from("12a");
    let error = lexer::number(&input).unwrap_err();
    assert_eq!(chain(&error), [r#"unexpected 'a' in "12a""#]);
    let input = String::from("1-2");
    assert_eq!(
        chain(&lexer::number(&input).unwrap_err()),
        ["bad number 1-2", "invalid digit found in string"]
    );
    let tokens = ["a", "b"];
    let located = lexer::Located {
        context: "header",
        inner: "".parse::<u8>().unwrap_err(),
        tokens: &tokens,
    };
    assert_eq!(located.tokens.len(), 2);
    assert_eq!(
        chain(&located),
        [
            "in header: cannot parse integer from empty string",
            "cannot parse integer from empty string"
        ]
    );
}

/// A library that keeps room to grow: non-exhaustive types, explicit
/// discriminants, variants present only under some configurations.
mod stable_api {
    #[derive(Debug, Clone, Copy, PartialEq, vexor::Error)]
    #[non_exhaustive]
    #[repr(u8)]
    pub enum Status {
        #[error("ok")]
        Ok = 0,
        #[error("busy, retry later")]
        Busy = 7,
        #[error("closed")]
        Closed = 200,
    }

    #[derive(Debug, vexor::Error)]
    #[non_exhaustive]
    #[error("limit {limit} reached")]
    pub struct LimitReached {
        pub limit: u32,
    }

    #[derive(Debug, vexor::Error)]
    #[allow(dead_code)]
    pub enum Platform {
        #[cfg(unix)]
        #[error("unix error {0}")]
        Unix(i32),
        #[cfg(windows)]
        #[error("windows error {0:#x}")]
        Windows(u32),
        #[cfg(any())]
        #[error("never compiled {0}")]
        Never(NoSuchType),
        #[cfg_attr(all(), error("chosen by cfg_attr {0}"))]
        #[cfg_attr(any(), error("not chosen {0}"))]
        Attr(u8),
        #[non_exhaustive]
        #[error("growing {code}")]
        Growing {
            code: u8,
            #[cfg(any())]
            hidden: NoSuchType,
        },
    }
}

#[test]
fn non_exhaustive_repr_and_cfg() {
    use stable_api::{LimitReached, Platform, Status};

    let statuses = [
        (Status::Ok, 0, "ok"),
        (Status::Busy, 7, "busy, retry later"),
        (Status::Closed, 200, "closed"),
    ];
    for (status, discriminant, message) in statuses {
        assert_eq!(status as u8, discriminant);
        assert_eq!(status.to_string(), message);
        assert!(status.source().is_none());
    }
    assert_eq!(LimitReached { limit: 3 }.to_string(), "limit 3 reached");
    #[cfg(unix)]
    assert_eq!(Platform::Unix(13).to_string(), "unix error 13");
    #[cfg(windows)]
    assert_eq!(Platform::Windows(5).to_string(), "windows error 0x5");
    assert_eq!(Platform::Attr(1).to_string(), "chosen by cfg_attr 1");
    assert_eq!(Platform::Growing { code: 9 }.to_string(), "growing 9");
}

// Documented everywhere, attributes of other derives mixed in, items that
// shadow the standard names the generated code relies on.
mod documented {
    //! Inner doc comment.
    #![allow(dead_code, unused_macros)]

    // Local items named like those the generated code uses, which it must
    // name by absolute paths.
    struct Option;
    struct Some;
    struct None;
    type Result = ();
    trait Error {}
    trait Display {}
    struct Formatter;
    struct Backtrace;
    mod core {}
    mod vexor {}
    macro_rules! write {
        ($($t:tt)*) => {
            compile_error!("the local write! was used")
        };
    }

    /// A documented error.
    ///
    /// With a second paragraph.
    #[derive(Debug, Clone, PartialEq, Eq, Hash, PartialOrd, Ord, ::vexor::Error)]
    #[doc = "An attribute doc."]
    // With named fields, `{0:?}` is the explicit positional argument.
    #[error("documented {field} {0:?}", "positional")]
    pub struct Documented {
        /// A documented field.
        #[doc(alias = "other")]
        pub field: u8,
    }

    /// A documented enum.
    #[derive(Debug, ::vexor::Error)]
    pub enum Kinds {
        /// A documented variant.
        #[error("first {0}")]
        First(
            /// A documented tuple field.
            u8,
        ),
        /// Another.
        #[error("second")]
        Second {
            /// With a documented source.
            #[source]
            source: std::io::Error,
        },
        #[error(transparent)]
        Third(#[from] std::num::ParseIntError),
    }
}

#[test]
fn doc_comments_and_shadowed_names() {
    use documented::{Documented, Kinds};

    assert_eq!(
        Documented { field: 4 }.to_string(),
        r#"documented 4 "positional""#
    );
    assert_eq!(Kinds::First(1).to_string(), "first 1");
    assert_eq!(
        chain(&Kinds::Second {
            source: io_error("denied")
        }),
        ["second", "denied"]
    );
    let parse: ParseIntError = "".parse::<u8>().unwrap_err();
    assert_eq!(
        chain(&Kinds::from(parse)),
        ["cannot parse integer from empty string"]
    );
}
