#[derive(Error, Debug)]
#[error("a")]
#[error("{} {}", .0u8, .4294967296)]
struct Index(u8);
