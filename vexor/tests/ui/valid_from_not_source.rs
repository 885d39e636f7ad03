#![allow(dead_code)]

use std::io;

#[derive(Debug, vexor::Error)]
#[error("sync failed")]
pub struct Sync {
    #[source]
    local: io::Error,
    #[from]
    remote: io::Error,
}

fn describe(e: &Sync) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
