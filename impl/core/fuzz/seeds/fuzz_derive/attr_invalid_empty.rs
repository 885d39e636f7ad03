#[derive(Error, Debug)]
#[error()]
struct Empty;
