#[derive(Error, Debug)]
#[error(transparent)]
pub struct Opaque(#[from] anyhow::Error);
