#![allow(dead_code)]

#[derive(Debug, vexor::Error)]
#[error("limit exceeded")]
pub struct Limit {
    #[error("{0}")]
    max: usize,
}

fn describe(e: &Limit) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
