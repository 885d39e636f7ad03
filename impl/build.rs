//! Compiles the C++ core (core/src/**/*.cpp) into a static library and links
//! it, with the platform's C++ compiler and nothing else. In steps, each in
//! its own file under build/:
//!
//! - platform.rs chooses the toolchain: compiler, flags, archiver and C++
//!   runtime (CXX, CXXFLAGS, AR and their per-target forms;
//!   VEXOR_CXX_STDLIB; on Linux clang++ before c++ where no variable chose,
//!   being the faster to compile with, and giving way to c++ should it
//!   fail; OPT_LEVEL).
//! - plan.rs plans the units: the sources in a fixed number of translation
//!   units of about equal code size (inline functions and the headers are
//!   compiled once per unit), the same in every build so that compiler
//!   caches hit.
//! - compile.rs compiles them side by side as child processes, as many at a
//!   time as cargo's jobserver allows (jobs.rs), with the fallbacks.
//! - probe.rs tells, when that fails, whether the compiler is at fault, so
//!   that the build stops with one message that says so, what was tried and
//!   how to choose another.
//! - emit.rs gives the proc-macro its cfgs and link lines.
//!
//! A user's first build waits for this, so the core is compiled for compile
//! time, without optimisation unless the proc-macro itself is optimised
//! (platform.rs). Nothing goes to stdout before the compile has succeeded
//! (cargo reruns a failed build script anyway), so cargo's report of a
//! failure shows that message alone.
//!
//! The cfgs: from `rustc -V`, `vexor_backtrace` (std::backtrace, Rust 1.65)
//! and `vexor_diagnostic` (the `diagnostic` attributes the runtime uses,
//! 1.85), which the hidden attribute `__cfg` applies to the runtime's items,
//! so that the runtime crate needs no build script; and, with the feature
//! `provide`, `vexor_provide` where the unstable generic member access API
//! is usable: only then does the derive emit `provide` methods, since on a
//! stable compiler such a method cannot compile. The proc-macro is built by
//! the same rustc as the runtime, also when cross-compiling.
//!
//! This script is compiled before it runs, in debug mode, so it is on the
//! critical path too: it keeps to plain loops (no threads, few closures,
//! iterator adapters and generic helpers), which compile in a fraction of
//! the time, builds messages by appending pieces, each value formatted
//! through `shown` (a `format!` costs several plain calls to compile), uses
//! no `?` (each use compiles the Try machinery for its type), and keeps to
//! what Rust 1.63 knows. scripts/count-build-script measures the cost.

#[path = "build/compile.rs"]
mod compile;
#[path = "build/emit.rs"]
mod emit;
#[path = "build/jobs.rs"]
mod jobs;
#[path = "build/plan.rs"]
mod plan;
#[path = "build/platform.rs"]
mod platform;
#[path = "build/probe.rs"]
mod probe;

use std::env;
use std::fs;
use std::path::{Path, PathBuf};

fn main() {
    let crate_dir = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").unwrap());
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").unwrap());
    let target = env::var("TARGET").unwrap_or_default();
    let host = env::var("HOST").unwrap_or_default();

    // Printed once everything has worked.
    let mut directives = String::new();
    directives += "cargo:rerun-if-changed=build.rs\ncargo:rerun-if-changed=build\n";
    // A directory: cargo watches every file under it.
    directive(&mut directives, "rerun-if-changed", &[plan::SOURCE_DIR]);

    let mut toolchain = choose_toolchain(&target, &host, &mut directives);
    let sources = plan::sources(&crate_dir);
    let obj_dir = out_dir.join("core-obj");
    let _ = fs::remove_dir_all(&obj_dir);
    check(fs::create_dir_all(&obj_dir), &obj_dir);
    let units = plan::units(&crate_dir, &sources, &obj_dir, &toolchain.object_ext);

    let asked = emit::ask(&out_dir);
    let built = compile::build(
        &mut toolchain,
        &crate_dir,
        &units,
        &obj_dir,
        &target,
        &mut directives,
    );
    let archived = match built {
        Ok(objects) => compile::archive(&toolchain, &objects, &out_dir),
        Err(message) => Err(message),
    };
    if let Err(message) = archived {
        fail(&message);
    }
    emit::cfgs_and_links(asked, &toolchain, &out_dir, &mut directives);
    print!("{directives}");
}

/// The toolchain for `target`, every variable it looked up watched.
fn choose_toolchain(target: &str, host: &str, directives: &mut String) -> platform::Toolchain {
    let mut lookup = |name: &str| {
        // Cargo's own variables, OPT_LEVEL among them, change the build's
        // fingerprint themselves.
        if !name.starts_with("CARGO_") && name != "OPT_LEVEL" {
            directive(directives, "rerun-if-env-changed", &[name]);
        }
        env::var(name).ok()
    };
    let is_file = |path: &str| Path::new(path).is_file();
    platform::choose(target, host, &mut lookup, &is_file)
}

/// Adds `cargo:KEY=VALUE` to the directives, the value given in pieces.
fn directive(directives: &mut String, key: &str, value: &[&str]) {
    *directives += "cargo:";
    *directives += key;
    *directives += "=";
    for piece in value {
        *directives += piece;
    }
    *directives += "\n";
}

fn check<T>(result: std::io::Result<T>, path: &Path) -> T {
    match result {
        Ok(value) => value,
        Err(e) => io_fail(&e, path),
    }
}

fn io_fail(e: &std::io::Error, path: &Path) -> ! {
    fail(&io_message(e, path))
}

fn io_message(e: &std::io::Error, path: &Path) -> String {
    let mut message = shown(&path.display());
    message += ": ";
    message += &shown(e);
    message
}

/// A value's text: the one place that formats, so that messages are built
/// by appending pieces rather than by a `format!` each.
fn shown(value: &dyn std::fmt::Display) -> String {
    value.to_string()
}

fn fail(message: &str) -> ! {
    let end = if matches!(message.as_bytes().last(), Some(b'\n')) {
        ""
    } else {
        "\n"
    };
    eprint!("error: {message}{end}");
    std::process::exit(1);
}
