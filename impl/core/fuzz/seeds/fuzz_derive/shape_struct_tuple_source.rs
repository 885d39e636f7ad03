#[derive(Debug, Error)]
#[error("io failed: {0}")]
struct E(#[source] std::io::Error, u32);
