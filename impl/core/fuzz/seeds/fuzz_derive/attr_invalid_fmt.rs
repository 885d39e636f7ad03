#[derive(Error, Debug)]
#[error(fmt f)]
#[error(fmt = a::)]
#[error = "value"]
#[error]
enum Fmt { A }
