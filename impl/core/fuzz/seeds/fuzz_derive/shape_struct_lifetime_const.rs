#[derive(Debug, Error)]
#[error("{name} of {N}")]
struct E<'a, const N: usize> {
    name: &'a str,
    #[source]
    source: Inner,
}
