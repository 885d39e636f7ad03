/// Reading the config failed.
#[derive(Error, Debug)]
#[error("could not read {0:?}")]
pub struct ReadError(pub std::path::PathBuf, #[source] std::io::Error);
