//! Tells the runtime what the compiler building it offers:
//!
//! - `vexor_backtrace`: `std::backtrace::Backtrace` is stable (Rust 1.65);
//! - `vexor_diagnostic`: the `diagnostic` attributes that shape the
//!   compiler's messages about fields are read (Rust 1.85);
//! - `vexor_provide`: the unstable generic member access API is usable, found
//!   by compiling a tiny probe crate with the same rustc, target and flags.
//!   Only asked with the feature `provide`, the one user of that API, so that
//!   every other build is spared the probe.
//!
//! The version comes from `rustc --version`, a few milliseconds. Directives use
//! the `cargo:` form, which every cargo reads.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::PathBuf;
use std::process::{Child, Command, Stdio};

const PROBE: &str = r#"
#![feature(error_generic_member_access)]
#![no_std]
use core::error::{Error, Request};
pub fn probe<'a>(e: &'a (dyn Error + 'static), r: &mut Request<'a>) {
    e.provide(r);
    r.provide_ref::<u8>(&0);
}
"#;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    // No RUSTC_WRAPPER: a caching wrapper could answer for another compiler.
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| OsString::from("rustc"));
    let probe = if env::var_os("CARGO_FEATURE_PROVIDE").is_some() {
        start_probe(&rustc)
    } else {
        None
    };

    let minor = rustc_minor(&rustc);
    // Check-cfg directives are understood from 1.80; older cargo warns on them.
    if minor >= 80 {
        println!("cargo:rustc-check-cfg=cfg(vexor_backtrace)");
        println!("cargo:rustc-check-cfg=cfg(vexor_provide)");
        println!("cargo:rustc-check-cfg=cfg(vexor_diagnostic)");
    }
    if minor >= 65 {
        println!("cargo:rustc-cfg=vexor_backtrace");
    }
    // `#[diagnostic::on_unimplemented]` is read from 1.78,
    // `#[diagnostic::do_not_recommend]` from 1.85.
    if minor >= 85 {
        println!("cargo:rustc-cfg=vexor_diagnostic");
    }
    let provide = match probe {
        Some(mut child) => child.wait().map(|s| s.success()).unwrap_or(false),
        None => false,
    };
    if provide {
        println!("cargo:rustc-cfg=vexor_provide");
    }
}

/// The minor version of a `rustc 1.MINOR.PATCH ...` compiler; a compiler that
/// does not say is taken to be a current one.
fn rustc_minor(rustc: &OsString) -> u32 {
    let out = match Command::new(rustc).arg("--version").output() {
        Ok(out) => out.stdout,
        Err(_) => return u32::MAX,
    };
    let text = String::from_utf8_lossy(&out);
    let rest = match text.trim().strip_prefix("rustc 1.") {
        Some(rest) => rest,
        None => return u32::MAX,
    };
    let digits: String = rest.chars().take_while(char::is_ascii_digit).collect();
    digits.parse().unwrap_or(u32::MAX)
}

/// Starts compiling the probe crate; its exit status is the answer.
fn start_probe(rustc: &OsString) -> Option<Child> {
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR is set by cargo"));
    let src = out_dir.join("probe.rs");
    fs::write(&src, PROBE).ok()?;
    let mut cmd = Command::new(rustc);
    cmd.arg("--edition=2021")
        .arg("--crate-type=lib")
        .arg("--crate-name=vexor_probe")
        .arg("--emit=metadata")
        .arg("--out-dir")
        .arg(&out_dir)
        .arg(&src);
    if let Some(target) = env::var_os("TARGET") {
        cmd.arg("--target").arg(target);
    }
    // The flags cargo compiles this crate with (e.g. -Zallow-features) decide
    // whether the feature is usable here.
    if let Ok(flags) = env::var("CARGO_ENCODED_RUSTFLAGS") {
        cmd.args(flags.split('\x1f').filter(|f| !f.is_empty()));
    }
    cmd.stdout(Stdio::null()).stderr(Stdio::null());
    cmd.spawn().ok()
}
