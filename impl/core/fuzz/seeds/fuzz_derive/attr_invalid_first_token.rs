#[derive(Error, Debug)]
#[error(r#fmt = f)]
enum Bad {
    #[error(b"bytes")]
    A,
    #[error(("grouped"))]
    B,
}
