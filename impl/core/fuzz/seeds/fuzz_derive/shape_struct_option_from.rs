#[derive(Debug, Error)]
#[error("io")]
struct E {
    #[from]
    err: Option<io::Error>,
    #[backtrace]
    trace: Option<Backtrace>,
}
