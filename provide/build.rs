//! Sets `vexor_provide` where the unstable generic member access API is
//! usable, found by compiling a tiny probe crate with the same rustc, target
//! and flags. This crate is built only with vexor's feature `provide`, the
//! one user of that API, so that every other build is spared the probe.
//!
//! `rustc --version`, asked beside the probe, says whether cargo reads
//! check-cfg directives (1.80). Directives use the `cargo:` form, which every
//! cargo reads.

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
    let probe = start_probe(&rustc);

    // Check-cfg directives are understood from 1.80; older cargo warns on them.
    if rustc_minor(&rustc) >= 80 {
        println!("cargo:rustc-check-cfg=cfg(vexor_provide)");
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
