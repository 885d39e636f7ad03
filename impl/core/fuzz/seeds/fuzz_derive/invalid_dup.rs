#[derive(Error, Debug)]
#[error("x")]
pub struct Dup {
    #[from]
    #[from]
    a: std::io::Error,
    #[source]
    b: std::fmt::Error,
}
