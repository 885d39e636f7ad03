#[derive(Error, Debug)]
#[error("{0}", x)]
pub struct Ambiguous(u8);
