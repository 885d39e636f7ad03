#![allow(dead_code)]

use std::io;

// Several faults: only the first in building order is reported, here the
// duplicate on the second field of the third variant, not the bad
// attribute of the fourth variant nor the missing display of the first.
#[derive(Debug, vexor::Error)]
pub enum Task {
    Idle,
    #[error("starting")]
    Start {
        pid: u32,
    },
    #[error("stopping {0}")]
    Stop(
        u32,
        #[from]
        #[from]
        io::Error,
    ),
    #[error]
    Crash(
        #[source]
        #[source]
        io::Error,
    ),
}

fn describe(e: &Task) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
