// `{self}` formats the value with its own Display: infinite recursion, which
// the compiler reports at the format string. The derive sets that lint to
// warn, so only `warnings` turns it into an error here.
#![deny(warnings)]

#[derive(Debug, vexor::Error)]
#[error("looping: {self}")]
pub struct Looping;

#[derive(Debug, vexor::Error)]
pub enum Variants {
    #[error("fine {0}")]
    Fine(u8),
    #[error("also looping: {self}")]
    Looping,
}

fn main() {}
