#[derive(Debug, Error)]
#[error("{self}")]
struct E;
