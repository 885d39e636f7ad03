#![allow(dead_code)]

use std::io;

// On a struct, the transparent attribute itself is underlined.
#[derive(Debug, vexor::Error)]
#[error(transparent)]
pub struct Wrapper {
    inner: io::Error,
    context: String,
}

fn describe(e: &Wrapper) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
