#![allow(dead_code)]

use std::fmt;

fn render(_: &Config, f: &mut fmt::Formatter) -> fmt::Result {
    f.write_str("bad config")
}

#[derive(Debug, vexor::Error)]
#[error(fmt = render)]
pub struct Config {
    line: usize,
}

fn describe(e: &Config) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
