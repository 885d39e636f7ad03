// A message literal with a suffix is refused, as the formatting macros
// refuse it.

#[derive(Debug, vexor::Error)]
#[error("x"u8)]
pub struct Suffixed;

#[derive(Debug, vexor::Error)]
pub enum Variants {
    #[error(r"raw {0}"_text)]
    Raw(u8),
}

fn main() {}
