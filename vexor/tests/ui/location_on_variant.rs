#![allow(dead_code)]

use std::io;
use std::panic::Location;

// `#[location]` marks a field, not the variant that holds it.
#[derive(Debug, vexor::Error)]
pub enum AppError {
    #[error("i/o failed")]
    #[location]
    Io(#[from] io::Error, &'static Location<'static>),
}

fn describe(e: &AppError) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
