#[derive(Error, Debug)]
#[error("code {code:#x}: {msg} ({code})")]
pub struct ParseError {
    code: u32,
    msg: String,
}
