#[derive(Error, Debug)]
#[error("{} {}: {x} {}", .0.1, (.source + .value), .len(), x = self.len())]
#[doc = "skipped"]
#[::error(skipped)]
pub struct Display {
    source: u8,
    value: u8,
    len: usize,
    #[backtrace]
    bt: Backtrace,
}
