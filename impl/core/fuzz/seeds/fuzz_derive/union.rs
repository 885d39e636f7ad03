#[derive(Error)]
#[error("u")]
pub union U<T: Copy> { a: T, b: u64 }
