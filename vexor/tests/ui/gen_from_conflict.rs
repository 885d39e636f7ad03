// A `#[from]` conversion collides with a conversion written by hand, and two
// variants convert from the same type.
use std::io;

#[derive(Debug, vexor::Error)]
#[error("i/o")]
pub struct IoFailed {
    #[from]
    source: io::Error,
}

impl From<io::Error> for IoFailed {
    fn from(source: io::Error) -> Self {
        IoFailed { source }
    }
}

#[derive(Debug, vexor::Error)]
pub enum Twice {
    #[error("first")]
    First(#[from] std::fmt::Error),
    #[error("second")]
    Second(#[from] std::fmt::Error),
}

fn main() {}
