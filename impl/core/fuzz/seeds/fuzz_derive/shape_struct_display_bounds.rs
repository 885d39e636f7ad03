#[derive(Debug, Error)]
#[error("{1:?} then {0} and {2:x}")]
struct E<A, B, C: Copy = u8>(A, B, C, u8);
