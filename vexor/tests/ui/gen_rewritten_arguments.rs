// Mistakes in arguments and placeholders that the derive rewrites into its
// locals are reported at the user's tokens.

#[derive(Debug, vexor::Error)]
#[error("{}", .0 + 1)]
pub struct Added(String);

#[derive(Debug, vexor::Error)]
pub enum Variants {
    #[error("{} {}", .count * 2, .1)]
    Multiplied { count: &'static str },
}

#[derive(Debug, vexor::Error)]
#[error("größe {größe}")]
pub struct NonAscii {
    größe: (),
}

// Names that resolve to nothing: the derive's own locals are looked up at
// its call site, so the compiler adds where the expansion began.
#[derive(Debug, vexor::Error)]
#[error("{}", .5)]
pub struct NoSuchIndex(u8, u8);

#[derive(Debug, vexor::Error)]
#[error("{}", .missing)]
pub struct NoSuchField {
    present: u8,
}

fn main() {}
