#![allow(dead_code)]

use std::io;
use std::panic::Location;

// The second `#[location]` is the one underlined.
#[derive(Debug, vexor::Error)]
#[error("write failed")]
pub struct WriteFailed {
    #[from]
    source: io::Error,
    #[location]
    first: &'static Location<'static>,
    #[location]
    second: &'static Location<'static>,
}

fn describe(e: &WriteFailed) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
