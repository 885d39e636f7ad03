#[derive(Debug, Error)]
#[error(transparent)]
pub struct E<T>(T);
