#![allow(dead_code)]

use std::io;

// `#[from]` belongs on a field: the whole attribute is underlined.
#[derive(Debug, vexor::Error)]
#[error("reading failed")]
#[from]
pub struct ReadError {
    inner: io::Error,
}

// The fallback impls keep code that uses the type as an error compiling.
fn describe(e: &ReadError) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
