#![allow(dead_code)]

use std::fmt;

#[derive(vexor::Error)]
#[repr(C)]
#[error("a union")]
pub union U {
    byte: u8,
    word: u16,
}

impl fmt::Debug for U {
    fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
        formatter.write_str("U")
    }
}

// The fallback impls keep code that uses the type as an error compiling.
fn describe(u: &U) -> String {
    let _: &dyn std::error::Error = u;
    u.to_string()
}

fn main() {}
