#[derive(Debug, Error)]
#[error("io")]
struct E {
    #[from]
    source: io::Error,
    backtrace: Backtrace,
}
