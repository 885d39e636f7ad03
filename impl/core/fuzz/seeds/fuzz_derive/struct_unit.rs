#[derive(Error, Debug)]
#[error("the operation timed out")]
pub struct Timeout;
