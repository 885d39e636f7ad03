#[derive(Debug, Error)]
#[error("bad {msg}")]
pub struct E {
    msg: String,
}
