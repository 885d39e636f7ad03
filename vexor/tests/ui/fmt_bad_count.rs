// A width or precision that names no argument, after one and after several
// rewritten placeholders, in normal and raw strings.

#[derive(Debug, vexor::Error)]
#[error("code {code:width$} and more")]
pub struct Width {
    code: u8,
}

#[derive(Debug, vexor::Error)]
#[error("{a} {b:?} {a:x} {b:.prec$}")]
pub struct Precision {
    a: u8,
    b: f32,
}

#[derive(Debug, vexor::Error)]
#[error(r#"raw {a} {b:?} {b:>w$.p$}"#)]
pub struct Raw {
    a: u8,
    b: f32,
}

fn main() {}
