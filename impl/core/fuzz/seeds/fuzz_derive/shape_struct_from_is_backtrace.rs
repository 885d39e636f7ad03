#[derive(Debug, Error)]
#[error("inner")]
struct E {
    #[from]
    #[backtrace]
    source: Inner,
}
