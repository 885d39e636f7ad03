#[derive(Error, Debug)]
#[error(fmt = render::error)]
pub enum Rendered {
    A,
    #[error("b {0}")]
    B(u8),
    C { x: i32 },
}
