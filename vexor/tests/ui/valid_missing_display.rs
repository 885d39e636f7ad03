#![allow(dead_code)]

#[derive(Debug, vexor::Error)]
pub enum Parse {
    #[error("unexpected end of input")]
    Eof,
    #[allow(unused)]
    BadByte { offset: usize },
}

fn describe(e: &Parse) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
