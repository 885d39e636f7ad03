#[derive(Debug, Error)]
#[error(transparent)]
struct E(Inner);
