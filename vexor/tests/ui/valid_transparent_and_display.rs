#![allow(dead_code)]

use std::io;

// The display attribute is underlined, not the transparent one.
#[derive(Debug, vexor::Error)]
#[error(transparent)]
#[error("i/o: {0}")]
pub struct Io(io::Error);

fn describe(e: &Io) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
