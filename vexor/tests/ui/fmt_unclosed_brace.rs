// An unclosed `{`, after one and after several rewritten placeholders, in
// normal and raw strings.

#[derive(Debug, vexor::Error)]
#[error("code {code} { and more")]
pub struct One {
    code: u8,
}

#[derive(Debug, vexor::Error)]
#[error("{a} {b:?} {a:x} {")]
pub struct Several {
    a: u8,
    b: u8,
}

#[derive(Debug, vexor::Error)]
#[error(r"raw {a} {b:?} { x")]
pub struct Raw {
    a: u8,
    b: u8,
}

fn main() {}
