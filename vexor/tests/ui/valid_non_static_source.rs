#![allow(dead_code)]

use std::fmt;

#[derive(Debug)]
pub struct Inner<'a>(&'a str);

impl fmt::Display for Inner<'_> {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str(self.0)
    }
}

impl std::error::Error for Inner<'_> {}

// The source's type is underlined.
#[derive(Debug, vexor::Error)]
#[error("outer")]
pub struct Outer<'a> {
    #[source]
    inner: Inner<'a>,
}

fn describe(e: &Outer<'static>) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
