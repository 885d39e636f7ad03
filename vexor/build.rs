//! Enables `provide` forwarding when the compiler accepts the unstable
//! generic member access API: a tiny probe crate is compiled with the same
//! rustc, target and flags as this one.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::PathBuf;
use std::process::{Command, Stdio};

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
    println!("cargo::rerun-if-changed=build.rs");
    println!("cargo::rustc-check-cfg=cfg(vexor_provide)");
    if probe() {
        println!("cargo::rustc-cfg=vexor_provide");
    }
}

fn probe() -> bool {
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR is set by cargo"));
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| OsString::from("rustc"));
    let src = out_dir.join("probe.rs");
    if fs::write(&src, PROBE).is_err() {
        return false;
    }
    // No RUSTC_WRAPPER: a caching wrapper could answer for another compiler.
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
    cmd.status().is_ok_and(|s| s.success())
}
