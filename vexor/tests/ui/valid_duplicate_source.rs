#![allow(dead_code)]

use std::io;

// The second `#[source]` is the one underlined.
#[derive(Debug, vexor::Error)]
#[error("copy failed")]
pub struct Copy {
    #[source]
    read: io::Error,
    #[source]
    write: io::Error,
}

fn describe(e: &Copy) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
