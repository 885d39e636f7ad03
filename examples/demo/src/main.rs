//! A few error types made with `#[derive(vexor::Error)]`.

use std::error::Error;
use std::fmt::Debug;
use std::path::PathBuf;

/// A struct with named fields.
#[derive(Debug, vexor::Error)]
#[error("cannot read {path} at line {line}")]
pub struct ReadError {
    path: PathBuf,
    line: u32,
}

/// An enum: each variant says what went wrong.
#[derive(Debug, vexor::Error)]
pub enum ConfigError {
    #[error("missing key {0}")]
    MissingKey(String),
    #[error("bad value for {key}")]
    BadValue { key: String, value: i64 },
    #[error("empty file")]
    Empty,
}

/// A generic struct: the derive works out the bounds it needs.
#[derive(Debug, vexor::Error)]
#[error("unexpected item {item:?}")]
pub struct Unexpected<T: Debug> {
    item: T,
}

fn report(name: &str, error: &dyn Error) {
    println!(
        "{name}: {error:?} (is an error; no source: {})",
        error.source().is_none()
    );
}

fn main() {
    let read = ReadError {
        path: PathBuf::from("config.toml"),
        line: 3,
    };
    report("struct", &read);
    println!("  at {}:{}", read.path.display(), read.line);
    report("enum", &ConfigError::MissingKey("port".to_owned()));
    report(
        "enum",
        &ConfigError::BadValue {
            key: "port".to_owned(),
            value: -1,
        },
    );
    report("enum", &ConfigError::Empty);
    let unexpected = Unexpected {
        item: vec![1, 2, 3],
    };
    report("generic", &unexpected);
    println!("  with {} elements", unexpected.item.len());
}
