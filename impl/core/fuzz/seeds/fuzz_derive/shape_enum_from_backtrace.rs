#[derive(Debug, Error)]
enum E<T>
where
    T: Clone,
{
    #[error("io")]
    Io {
        #[from]
        source: io::Error,
        backtrace: Backtrace,
    },
    #[error("opt")]
    Opt(#[from] Option<T>),
}
