#[derive(Error, Debug)]
#[error(transparent)]
pub struct Opaque(#[from] inner::Error);
