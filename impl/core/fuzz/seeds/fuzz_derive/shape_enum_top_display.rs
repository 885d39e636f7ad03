#[derive(Debug, Error)]
#[error("generic failure")]
enum E {
    A,
    #[error("b: {0}")]
    B(u8),
    C { x: u8 },
}
