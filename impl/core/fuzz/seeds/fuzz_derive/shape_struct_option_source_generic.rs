#[derive(Debug, Error)]
#[error("cause: {cause:?}")]
struct E<T>
where
    T: Clone,
{
    #[source]
    cause: Option<Box<T>>,
    #[backtrace]
    trace: Option<Backtrace>,
}
