#![allow(dead_code)]

use std::io;

#[derive(Debug, vexor::Error)]
pub enum Load {
    #[error("cannot read {path}")]
    Read {
        #[from]
        source: io::Error,
        path: String,
    },
}

fn describe(e: &Load) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
