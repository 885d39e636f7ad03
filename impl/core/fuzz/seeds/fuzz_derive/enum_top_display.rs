#[derive(Error, Debug)]
#[error("{}", .0)]
enum E {
    Unit,
    Tuple(i32, #[backtrace] std::backtrace::Backtrace),
}
