#![allow(dead_code)]

// `#[error]` without arguments: the attribute's name is underlined.
#[derive(Debug, vexor::Error)]
#[error]
pub struct Empty;

fn describe(e: &Empty) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
