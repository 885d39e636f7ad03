#[derive(Debug, Error)]
enum E {
    A(#[from] Inner),
    B,
}
