#![allow(dead_code)]

use std::io;

// `#[source]` takes no arguments: the opening delimiter is underlined.
#[derive(Debug, vexor::Error)]
#[error("open failed")]
pub struct Open {
    #[source(io)]
    cause: io::Error,
}

fn describe(e: &Open) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
