#![allow(dead_code)]

use std::io;

// On a variant, the whole variant is underlined, from its first attribute.
#[derive(Debug, vexor::Error)]
pub enum Failure {
    #[error("timed out")]
    Timeout,
    /// Wraps an I/O error.
    #[error(transparent)]
    Io(io::Error, String),
}

fn describe(e: &Failure) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
