#[derive(Error, Debug)]
#[error("{inner} while handling {item:?}")]
pub struct Wrapped<'a, T: Clone + 'a, E, const N: usize = 4>
where
    E: std::error::Error + 'static,
    for<'b> &'b T: IntoIterator,
{
    inner: E,
    item: &'a [T; N],
    #[source]
    cause: Box<dyn std::error::Error + Send + Sync + 'static>,
}
