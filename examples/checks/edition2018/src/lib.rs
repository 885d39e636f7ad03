//! Derived error types compiled as edition 2018 under strict lints, with
//! the keywords of this edition as field names.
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
#![deny(rust_2021_compatibility)]

extern crate alloc;

#[path = "../../shapes_core.rs"]
pub mod shapes_core;
#[path = "../../shapes_std.rs"]
pub mod shapes_std;

/// Fields named by the keywords of this edition.
#[derive(Debug, vexor::Error)]
#[error("{async} {await} {dyn} {try:?}")]
pub struct Keywords {
    r#async: u8,
    r#await: u8,
    r#dyn: u8,
    r#try: bool,
}
