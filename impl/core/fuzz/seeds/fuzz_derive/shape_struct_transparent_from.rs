#[derive(Debug, Error)]
#[error(transparent)]
struct E(#[from] Inner);
