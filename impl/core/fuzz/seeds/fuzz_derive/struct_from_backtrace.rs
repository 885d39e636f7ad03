#[derive(Error, Debug)]
#[error("io failed at {path}")]
pub struct IoFailure {
    #[from]
    source: std::io::Error,
    path: String,
    backtrace: std::backtrace::Backtrace,
}
