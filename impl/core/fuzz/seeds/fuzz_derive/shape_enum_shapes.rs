#[derive(Debug, Error)]
pub enum E {
    #[error("unit")]
    Unit,
    #[error("io {0}")]
    Io(#[from] io::Error),
    #[error("parse at {line}")]
    Parse {
        line: usize,
        #[source]
        cause: ParseError,
    },
    #[error("named source")]
    Named { source: Inner },
    #[error("optional")]
    Optional(#[source] Option<Inner>),
}
