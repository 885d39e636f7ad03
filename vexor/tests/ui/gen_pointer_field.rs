// `{name:p}` prints an address: the field must implement `Pointer`.
#[derive(Debug, vexor::Error)]
#[error("at {code:p}")]
pub struct NotAPointer {
    code: u8,
}

#[derive(Debug, vexor::Error)]
pub enum Variants {
    #[error("owned {0:p}")]
    Owned(String),
}

fn main() {}
