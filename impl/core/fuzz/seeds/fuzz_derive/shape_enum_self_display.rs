#[derive(Debug, Error)]
enum E {
    #[error("{self}")]
    A,
    #[error("b")]
    B,
}
