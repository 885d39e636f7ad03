#[derive(Error, Debug)]
#[repr(u8)]
pub enum Codes {
    #[error("a")]
    A = 1,
    #[error("b {}", 2 + 2)]
    B = 1 << 2,
    #[cfg_attr(feature = "x", error("c"))]
    #[error("c")]
    C = { 3 },
}
