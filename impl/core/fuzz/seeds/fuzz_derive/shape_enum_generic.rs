#[derive(Debug, Error)]
enum E<T, U> {
    #[error("{0}")]
    A(T),
    #[error("u")]
    B(#[source] U),
    #[error("t")]
    C(#[source] T),
    #[error("t again")]
    D(#[source] T),
    #[error(transparent)]
    Other(T),
    #[error("optional")]
    Opt(#[source] Option<U>),
}
