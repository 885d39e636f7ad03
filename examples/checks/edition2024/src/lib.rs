//! Derived error types compiled as edition 2024 under strict lints, with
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

extern crate alloc;

#[path = "../../shapes_core.rs"]
pub mod shapes_core;
#[path = "../../shapes_std.rs"]
pub mod shapes_std;

/// Fields named by keywords, `gen` being new in this edition.
#[derive(Debug, vexor::Error)]
#[error("{gen} {async} {try:?}")]
pub struct Keywords {
    r#gen: u8,
    r#async: u8,
    r#try: bool,
}

/// A keyword field in an enum variant.
#[derive(Debug, vexor::Error)]
pub enum KeywordVariant {
    /// Generated.
    #[error("variant {gen}")]
    Gen {
        /// Named by a keyword.
        r#gen: u8,
    },
}
