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
