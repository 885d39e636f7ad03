//! Derived error types in a `no_std` crate: the generated code names only
//! `core` and the runtime, which is built here without its `std` feature.
#![no_std]
#![deny(
    warnings,
    unused_qualifications,
    rust_2018_idioms,
    unreachable_pub,
    single_use_lifetimes,
    unused_lifetimes,
    redundant_lifetimes,
    trivial_casts,
    trivial_numeric_casts,
    unused_results,
    unused_import_braces,
    unit_bindings,
    let_underscore_drop,
    explicit_outlives_requirements,
    meta_variable_misuse,
    missing_debug_implementations,
    unsafe_code
)]

extern crate alloc;

#[path = "../../shapes_core.rs"]
pub mod shapes_core;

/// `Report` and `#[location]` without `std`.
pub mod report {
    use alloc::string::String;
    use core::num::ParseIntError;
    use core::panic::Location;
    use vexor::Report;

    /// A conversion that records where it happened.
    #[derive(Debug, vexor::Error)]
    #[error("bad count at line {}", .location.line())]
    pub struct BadCount {
        #[from]
        source: ParseIntError,
        #[location]
        location: &'static Location<'static>,
    }

    /// Parses a count; `?` records where.
    pub fn parse(text: &str) -> Result<u32, BadCount> {
        Ok(text.parse::<u32>()?)
    }

    /// The one-line and the multi-line form of a failure.
    pub fn both_forms(text: &str) -> Option<(String, String)> {
        let report: Report<BadCount> = parse(text).err()?.into();
        Some((alloc::format!("{}", report), alloc::format!("{:?}", report)))
    }

    #[cfg(test)]
    #[test]
    fn forms() {
        let line = line!() - 12;
        let (one_line, multi_line) = both_forms("x").unwrap();
        let message = alloc::format!("bad count at line {}", line);
        let cause = "invalid digit found in string";
        assert_eq!(one_line, alloc::format!("{}: {}", message, cause));
        let caused = alloc::format!("{}\n\nCaused by:\n      {}", message, cause);
        assert_eq!(multi_line, caused);
        assert_eq!(vexor::sources(&parse("-").unwrap_err()).count(), 1);
    }
}
