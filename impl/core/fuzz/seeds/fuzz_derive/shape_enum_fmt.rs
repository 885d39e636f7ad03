#[derive(Debug, Error)]
enum E {
    #[error(fmt = demo::fmt_pair)]
    Pair(u8, u16),
    #[error(fmt = demo::fmt_named)]
    Named { a: u8, b: u16 },
    #[error(fmt = demo::fmt_unit)]
    Unit,
}
