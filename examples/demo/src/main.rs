//! The errors of a small key-value store, made with `#[derive(vexor::Error)]`,
//! and what they print: each error's message, then the messages of the
//! errors that caused it, as `source()` reports them.

use std::error::Error;

mod store {
    use std::backtrace::Backtrace;
    use std::fmt;
    use std::io;
    use std::num::ParseIntError;
    use std::path::{Path, PathBuf};

    /// A line of a store file that does not read as `key = number`.
    #[derive(Debug, vexor::Error)]
    #[error("{line}:{column}: {message}")]
    pub struct SyntaxError {
        pub line: usize,
        pub column: usize,
        pub message: &'static str,
        /// Set when the value was there but is not a number.
        #[source]
        pub cause: Option<ParseIntError>,
    }

    /// The store's data does not add up. Remembers where it was found.
    #[derive(Debug, vexor::Error)]
    #[error("corrupt store: checksum {found:#010x}, expected {expected:#010x}")]
    pub struct Corrupt {
        pub found: u32,
        pub expected: u32,
        pub backtrace: Backtrace,
    }

    /// Everything the store can fail with; `K` is the key type.
    #[derive(Debug, vexor::Error)]
    pub enum StoreError<K> {
        /// Opening or reading the file failed.
        #[error("cannot read {path}")]
        Read {
            path: PathBuf,
            #[source]
            source: io::Error,
        },
        /// The file is malformed.
        #[error("syntax error")]
        Syntax(#[from] SyntaxError),
        /// A number out of range, converted by `?`.
        #[error("value out of range")]
        Range(#[from] ParseIntError),
        /// The key is missing; the lookup that found it missing may say why.
        #[error("key {key:?} not found")]
        NotFound {
            key: K,
            #[source]
            cause: Option<Box<dyn std::error::Error + Send + Sync>>,
        },
        /// The store is full: the message is written by `describe_full`.
        #[error(fmt = describe_full)]
        Full { used: usize, capacity: usize },
        /// Corruption, with its backtrace.
        #[error(transparent)]
        Corrupt(#[from] Corrupt),
        /// Any other I/O error, passed through as it is.
        #[error(transparent)]
        Io(#[from] io::Error),
    }

    fn describe_full(used: &usize, capacity: &usize, f: &mut fmt::Formatter) -> fmt::Result {
        let percent = used * 100 / capacity;
        write!(f, "store full: {used} of {capacity} entries ({percent}%)")
    }

    /// Parses `key = number` lines.
    pub fn parse(text: &str) -> Result<Vec<(String, u8)>, StoreError<String>> {
        let mut entries = Vec::new();
        for (index, line) in text.lines().enumerate() {
            let Some((key, value)) = line.split_once('=') else {
                return Err(SyntaxError {
                    line: index + 1,
                    column: line.len() + 1,
                    message: "expected `=`",
                    cause: None,
                }
                .into());
            };
            let value = value.trim();
            if !value.is_empty() && value.chars().all(|c| c.is_ascii_digit()) {
                // Digits that do not fit a u8: `?` converts into `Range`.
                entries.push((key.trim().to_owned(), value.parse::<u8>()?));
                continue;
            }
            return Err(SyntaxError {
                line: index + 1,
                column: key.len() + 2,
                message: "expected a number",
                cause: value.parse::<u8>().err(),
            }
            .into());
        }
        Ok(entries)
    }

    pub fn load(path: &Path) -> Result<Vec<(String, u8)>, StoreError<String>> {
        let text = std::fs::read_to_string(path).map_err(|source| StoreError::Read {
            path: path.to_owned(),
            source,
        })?;
        parse(&text)
    }

    pub fn check(data: &[u8], expected: u32) -> Result<(), Corrupt> {
        let found = data.iter().map(|&b| u32::from(b)).sum();
        if found == expected {
            return Ok(());
        }
        Err(Corrupt {
            found,
            expected,
            backtrace: Backtrace::capture(),
        })
    }

    pub fn verify(data: &[u8], expected: u32) -> Result<(), StoreError<u64>> {
        Ok(check(data, expected)?)
    }
}

use store::StoreError;

fn report(error: &dyn Error) {
    println!("error: {error}");
    let mut source = error.source();
    while let Some(cause) = source {
        println!("  caused by: {cause}");
        source = cause.source();
    }
}

fn main() {
    let missing = std::env::temp_dir().join("vexor-demo/missing.kv");
    let errors: Vec<Box<dyn Error>> = vec![
        Box::new(store::load(&missing).unwrap_err()),
        Box::new(store::parse("size = 4\ncolour").unwrap_err()),
        Box::new(store::parse("size = 4\nlimit = lots").unwrap_err()),
        Box::new(store::parse("limit = 300").unwrap_err()),
        Box::new(StoreError::NotFound {
            key: String::from("colour"),
            cause: None,
        }),
        Box::new(StoreError::<&str>::NotFound {
            key: "limit",
            cause: Some("the index was rebuilt and lost it".into()),
        }),
        Box::new(StoreError::<u64>::Full {
            used: 96,
            capacity: 128,
        }),
        Box::new(store::verify(b"abc", 7).unwrap_err()),
        Box::new(StoreError::<u64>::from(std::io::Error::other(
            "disk quota exceeded",
        ))),
    ];
    for error in &errors {
        report(error.as_ref());
    }

    // The backtrace was captured where the corruption was found; whether it
    // holds frames depends on RUST_BACKTRACE.
    if let Err(corrupt) = store::check(b"", 1) {
        println!("backtrace of `{corrupt}`: {:?}", corrupt.backtrace.status());
    }
}
