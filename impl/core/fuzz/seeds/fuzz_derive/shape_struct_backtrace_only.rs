#[derive(Debug, Error)]
#[error("failed")]
struct E {
    message: String,
    backtrace: std::backtrace::Backtrace,
}
