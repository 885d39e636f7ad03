// An unknown formatting trait is reported at its letter, whether the
// placeholders before it were rewritten or not, in normal and raw strings.

#[derive(Debug, vexor::Error)]
#[error("code {code:q} and some more text")]
pub struct First {
    code: u8,
}

#[derive(Debug, vexor::Error)]
#[error("{a} {b:?} {a:x} then {b:q} and more")]
pub struct AfterSeveral {
    a: u8,
    b: u8,
}

#[derive(Debug, vexor::Error)]
#[error(r"raw {code} {code:?} {code:q}")]
pub struct Raw {
    code: u8,
}

#[derive(Debug, vexor::Error)]
pub enum Variants {
    #[error(r#"hashes {0} {1:?} {0:w10}"#)]
    Tuple(u8, u8),
    #[error("debug {code} {code:e?}")]
    Debug { code: u8 },
}

fn main() {}
