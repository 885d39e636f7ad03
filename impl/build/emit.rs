//! What the proc-macro is told besides the library to link: cfgs for what
//! the compiler offers, from `rustc -V` and, with the feature `provide`, a
//! tiny crate compiled to see whether the generic member access API
//! (`core::error::Request`) is usable. Both are asked beside the C++
//! compile.

use crate::directive;
use crate::platform::Toolchain;
use std::env;
use std::fs;
use std::path::Path;
use std::process::{Child, Command, Stdio};

/// The questions asked of rustc, running.
pub struct Asked {
    version: Option<Child>,
    probe: Option<Child>,
}

/// Starts asking rustc its version and, with the feature `provide`,
/// compiling the probe crate in `out_dir`.
pub fn ask(out_dir: &Path) -> Asked {
    let version = rustc()
        .arg("-V")
        .stdin(Stdio::null())
        .stdout(Stdio::piped())
        .stderr(Stdio::null())
        .spawn()
        .ok();
    let probe = match env::var_os("CARGO_FEATURE_PROVIDE") {
        Some(_) => start_probe(out_dir),
        None => None,
    };
    Asked { version, probe }
}

/// The cfgs and link lines, from the answers and the toolchain; also
/// writes `out_dir`/old_rustc, which the proc-macro includes: rustc's minor
/// version where it is too old for backtrace fields, else 0.
pub fn cfgs_and_links(
    asked: Asked,
    toolchain: &Toolchain,
    out_dir: &Path,
    directives: &mut String,
) {
    // What the compiler offers, for the derive and for the runtime's items
    // that the hidden attribute `__cfg` keeps, drops or adds to. Cargo
    // before 1.80 warns about check-cfg directives.
    let minor = rustc_minor(asked.version);
    if minor >= 80 {
        *directives +=
            "cargo:rustc-check-cfg=cfg(vexor_backtrace, vexor_core_error, vexor_diagnostic, vexor_provide)\n";
    }
    // std::backtrace is stable from 1.65.
    // Two digits at most: the oldest Rust that builds this is 1.63.
    let old = if minor >= 65 { 0 } else { minor.min(99) as u8 };
    let digits = [b'0' + old / 10, b'0' + old % 10];
    let path = out_dir.join("old_rustc");
    if let Err(e) = fs::write(path.as_path(), &digits[..]) {
        crate::io_fail(&e, &path);
    }
    if minor >= 65 {
        *directives += "cargo:rustc-cfg=vexor_backtrace\n";
    }
    // The error trait is in `core` from 1.81: the runtime without std needs it.
    if minor >= 81 {
        *directives += "cargo:rustc-cfg=vexor_core_error\n";
    }
    // `#[diagnostic::on_unimplemented]` is read from 1.78,
    // `#[diagnostic::do_not_recommend]` from 1.85.
    if minor >= 85 {
        *directives += "cargo:rustc-cfg=vexor_diagnostic\n";
    }
    if finish_probe(asked.probe) {
        *directives += "cargo:rustc-cfg=vexor_provide\n";
    }

    directive(
        directives,
        "rustc-link-search",
        &["native=", &out_dir.to_string_lossy()],
    );
    *directives += "cargo:rustc-link-lib=static=vexor_core\n";
    if let Some(runtime) = &toolchain.runtime {
        directive(directives, "rustc-link-lib", &[runtime]);
    }
}

const PROBE: &str = "#![feature(error_generic_member_access)]\n#![no_std]\n\
    pub fn probe<'a>(e: &'a (dyn core::error::Error + 'static), r: &mut core::error::Request<'a>) \
    { e.provide(r); r.provide_ref::<u8>(&0); }\n";

/// Starts compiling a tiny crate that uses the generic member access API,
/// with the rustc, target and flags cargo builds with.
fn start_probe(out_dir: &Path) -> Option<Child> {
    let src = out_dir.join("provide-probe.rs");
    if fs::write(src.as_path(), PROBE.as_bytes()).is_err() {
        return None;
    }
    let mut cmd = rustc();
    cmd.arg("--edition=2021")
        .arg("--crate-type=lib")
        .arg("--crate-name=vexor_provide_probe")
        .arg("--emit=metadata")
        .arg("--out-dir")
        .arg(out_dir)
        .arg(&src);
    if let Some(target) = env::var_os("TARGET") {
        cmd.arg("--target").arg(target);
    }
    // Flags such as -Zallow-features decide whether the feature is usable.
    if let Ok(flags) = env::var("CARGO_ENCODED_RUSTFLAGS") {
        for flag in flags.split('\x1f') {
            if !flag.is_empty() {
                cmd.arg(flag);
            }
        }
    }
    cmd.stdout(Stdio::null()).stderr(Stdio::null()).spawn().ok()
}

/// The rustc cargo builds with. No RUSTC_WRAPPER: a caching wrapper could
/// answer for another compiler.
fn rustc() -> Command {
    match env::var_os("RUSTC") {
        Some(rustc) => Command::new(rustc),
        None => Command::new("rustc"),
    }
}

/// The minor version `rustc -V` printed ("rustc 1.MINOR.PATCH ..."); a
/// compiler that does not say is taken to be a current one.
fn rustc_minor(child: Option<Child>) -> u32 {
    let output = match child {
        Some(child) => match child.wait_with_output() {
            Ok(output) => output.stdout,
            Err(_) => return u32::MAX,
        },
        None => return u32::MAX,
    };
    let prefix = b"rustc 1.";
    if !output.starts_with(prefix) {
        return u32::MAX;
    }
    let mut i = prefix.len();
    let mut minor = 0u32;
    while i < output.len() && output[i].is_ascii_digit() {
        minor = minor
            .saturating_mul(10)
            .saturating_add(u32::from(output[i] - b'0'));
        i += 1;
    }
    if i == prefix.len() {
        return u32::MAX;
    }
    minor
}

fn finish_probe(probe: Option<Child>) -> bool {
    match probe {
        Some(mut child) => match child.wait() {
            Ok(status) => status.success(),
            Err(_) => false,
        },
        None => false,
    }
}
