#[derive(Debug, Error)]
struct E {
    #[source]
    inner: Inner,
}
