#[derive(Debug, Error)]
enum E {
    #[error(transparent)]
    Io(io::Error),
    #[error(transparent)]
    Other { inner: Box<dyn std::error::Error + Send + Sync> },
}
