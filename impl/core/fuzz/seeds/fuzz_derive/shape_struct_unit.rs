#[derive(Debug, Error)]
#[error("unit")]
struct E;
