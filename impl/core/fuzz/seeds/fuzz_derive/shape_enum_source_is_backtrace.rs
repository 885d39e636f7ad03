#[derive(Debug, Error)]
enum E {
    #[error("x")]
    X { source: Backtrace },
}
