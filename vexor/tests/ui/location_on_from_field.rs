#![allow(dead_code)]

use std::io;

// The field converted from cannot also hold the location.
#[derive(Debug, vexor::Error)]
#[error("open failed")]
pub struct OpenFailed {
    #[from]
    #[location]
    source: io::Error,
}

fn describe(e: &OpenFailed) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
