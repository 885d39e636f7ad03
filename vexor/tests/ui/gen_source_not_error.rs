// A source must be an error: a `String` is not.
#[derive(Debug, vexor::Error)]
#[error("marked")]
pub struct Marked {
    #[source]
    cause: String,
}

#[derive(Debug, vexor::Error)]
#[error("by name")]
pub struct ByName {
    source: u32,
}

#[derive(Debug, vexor::Error)]
pub enum Variants {
    #[error("tuple")]
    Tuple(#[source] Vec<u8>),
    #[error("from")]
    From(#[from] Option<char>),
}

fn main() {}
