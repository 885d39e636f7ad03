// `{self}` formats the value with the Display impl being derived: a call of
// itself that never returns. The derive refuses it at the format string,
// whatever lint levels say; `{self:?}` is fine.
#![allow(unconditional_recursion)]

#[derive(Debug, vexor::Error)]
#[error("looping: {self}")]
pub struct Looping;

#[derive(Debug, vexor::Error)]
pub enum Variants {
    #[error("fine {0} {self:?}")]
    Fine(u8),
    #[error("also looping: {self}")]
    Looping,
}

fn main() {}
