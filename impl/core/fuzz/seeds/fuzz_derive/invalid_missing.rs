#[derive(Error, Debug)]
pub enum Missing {
    #[error("one")]
    One,
    Two(#[backtrace] u8),
    #[error(transparent)]
    Three(u8, u8),
}
