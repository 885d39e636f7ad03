#[derive(Error, Debug)]
#[error(transparent)]
#[error(transparent, extra)]
struct Dup(#[source] #[source(x)] #[backtrace = 1] Inner);
