#![allow(dead_code)]

use std::io;
use std::panic::Location;

// `#[location]` takes no arguments: the opening delimiter is underlined.
#[derive(Debug, vexor::Error)]
#[error("read failed")]
pub struct ReadFailed {
    #[from]
    source: io::Error,
    #[location(caller)]
    location: &'static Location<'static>,
}

fn describe(e: &ReadFailed) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
