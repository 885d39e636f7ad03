#[derive(Debug, Error)]
#[error("a")]
#[error("b")]
struct E;
