//! Compiles the C++ core (core/src/**/*.cpp) into a static library and links
//! it, with the system C++ compiler and nothing else.
//!
//! Honours CXX (default `c++`), CXXFLAGS (after ours, so they can override
//! them), AR (default `ar`) and VEXOR_CXX_STDLIB (the C++ runtime to link,
//! default `stdc++`; empty for none).
//!
//! A user's first build waits for this, so it is built for compile time: the
//! sources are grouped into one translation unit per job cargo grants, of
//! about equal code size (the standard headers, about half a second per unit
//! in C++20, are then read once per job), the groups compile side by side as
//! child processes, and the optimisation level
//! is -Og, which compiles as fast as -O0 while the derive runs nearly as fast
//! as at -O1. Should a group fail to compile (two files clashing on an
//! internal name), its files are compiled one by one instead, with a warning.
//!
//! With the feature `provide`, it also asks the compiler whether the unstable
//! generic member access API (`core::error::Request`) is usable; only then
//! does the derive emit `provide` methods (cfg `vexor_provide`), since on a
//! stable compiler such a method cannot compile. The probe runs beside the
//! C++ compile.
//!
//! This file is compiled before it runs, in debug mode and with incremental
//! compilation, so it is on the critical path too: it keeps to plain loops
//! (no threads, few closures and generic helpers), which compile in a
//! fraction of the time.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};

const FLAGS: [&str; 4] = ["-std=c++20", "-fPIC", "-pipe", "-Og"];

fn main() {
    let manifest_dir = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").unwrap());
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").unwrap());
    let src_dir = manifest_dir.join("core").join("src");

    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed={}", src_dir.display());
    for var in ["CXX", "CXXFLAGS", "AR", "VEXOR_CXX_STDLIB"] {
        println!("cargo:rerun-if-env-changed={var}");
    }

    let mut files = Vec::new();
    walk(&src_dir, &mut files);
    sort_paths(&mut files);
    let mut sources = Vec::new();
    for file in files {
        println!("cargo:rerun-if-changed={}", file.display());
        if file.extension() == Some("cpp".as_ref()) {
            sources.push(file);
        }
    }
    if sources.is_empty() {
        fail(&format!("no C++ sources under {}", src_dir.display()));
    }

    let mut flags: Vec<OsString> = Vec::new();
    for flag in FLAGS {
        flags.push(flag.into());
    }
    let mut include = OsString::from("-I");
    include.push(&src_dir);
    flags.push(include);
    if let Ok(extra) = env::var("CXXFLAGS") {
        for flag in extra.split_whitespace() {
            flags.push(flag.into());
        }
    }
    let cxx = env::var_os("CXX").unwrap_or("c++".into());

    let obj_dir = out_dir.join("core-obj");
    let _ = fs::remove_dir_all(&obj_dir);
    check(fs::create_dir_all(&obj_dir), &obj_dir);
    // Digits by hand: far less code than str::parse.
    let mut jobs = 0usize;
    for b in env::var("NUM_JOBS").unwrap_or_default().bytes() {
        if !b.is_ascii_digit() {
            jobs = 1;
            break;
        }
        jobs = jobs
            .saturating_mul(10)
            .saturating_add(usize::from(b - b'0'));
    }
    let jobs = jobs.clamp(1, sources.len());

    println!("cargo:rustc-check-cfg=cfg(vexor_provide)");
    let probe = match env::var_os("CARGO_FEATURE_PROVIDE") {
        Some(_) => start_probe(&out_dir),
        None => None,
    };

    let groups = group_sources(&sources, jobs);
    let mut units = Vec::new();
    for (i, group) in groups.iter().enumerate() {
        let source = obj_dir.join(format!("core-{i}.cpp"));
        let mut text = String::new();
        for file in group {
            text += &format!("#include \"{}\"\n", file.display());
        }
        check(fs::write(&source, text), &source);
        units.push((source, obj_dir.join(format!("core-{i}.o"))));
    }

    let mut objects = Vec::new();
    let mut singles = Vec::new();
    let mut first_error = None;
    let results = compile_all(&cxx, &flags, &units, jobs);
    for (i, result) in results.into_iter().enumerate() {
        match result {
            Ok(()) => objects.push(units[i].1.clone()),
            Err(message) => {
                first_error.get_or_insert(message);
                for src in &groups[i] {
                    let rel = src.strip_prefix(&src_dir).unwrap_or(src);
                    let mut name = String::new();
                    for c in rel.to_string_lossy().chars() {
                        name.push(if c == '/' || c == '\\' { '-' } else { c });
                    }
                    singles.push((src.clone(), obj_dir.join(format!("{name}.o"))));
                }
            }
        }
    }
    if let Some(first) = first_error {
        let mut errors = String::new();
        for result in compile_all(&cxx, &flags, &singles, jobs) {
            if let Err(message) = result {
                errors += &message;
                errors += "\n";
            }
        }
        if !errors.is_empty() {
            fail(&errors);
        }
        let mut line = "";
        for l in first.lines() {
            if l.as_bytes().windows(5).any(|w| w == b"error") {
                line = l;
                break;
            }
        }
        println!(
            "cargo:warning=vexor core: files clash when compiled together, so they were \
             compiled one by one (slower): {}",
            line.trim()
        );
        for (_, object) in singles {
            objects.push(object);
        }
    }

    let lib = out_dir.join("libvexor_core.a");
    let _ = fs::remove_file(&lib);
    let mut ar = Command::new(env::var_os("AR").unwrap_or("ar".into()));
    ar.arg("crs").arg(&lib).args(&objects);
    if let Err(message) = finish(start(&mut ar)) {
        fail(&message);
    }

    if finish_probe(probe) {
        println!("cargo:rustc-cfg=vexor_provide");
    }

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=vexor_core");
    let stdlib = env::var("VEXOR_CXX_STDLIB").unwrap_or("stdc++".into());
    if !stdlib.is_empty() {
        println!("cargo:rustc-link-lib={stdlib}");
    }
}

const PROBE: &str = "#![feature(error_generic_member_access)]\n#![no_std]\n\
    pub fn probe<'a>(e: &'a (dyn core::error::Error + 'static), r: &mut core::error::Request<'a>) \
    { e.provide(r); r.provide_ref::<u8>(&0); }\n";

/// Starts compiling a tiny crate that uses the generic member access API,
/// with the rustc, target and flags cargo builds with.
fn start_probe(out_dir: &Path) -> Option<Child> {
    let src = out_dir.join("provide-probe.rs");
    fs::write(&src, PROBE).ok()?;
    // No RUSTC_WRAPPER: a caching wrapper could answer for another compiler.
    let mut cmd = Command::new(env::var_os("RUSTC").unwrap_or("rustc".into()));
    cmd.args([
        "--edition=2021",
        "--crate-type=lib",
        "--crate-name=vexor_provide_probe",
    ])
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

fn finish_probe(probe: Option<Child>) -> bool {
    match probe.map(|mut child| child.wait()) {
        Some(Ok(status)) => status.success(),
        _ => false,
    }
}

/// Splits the sources into `n` groups of about equal size (largest first
/// onto the lightest group), each in path order: the same tree and job count
/// always give the same units.
fn group_sources(sources: &[PathBuf], n: usize) -> Vec<Vec<PathBuf>> {
    // (size, index) of each source, largest first, in path order among equals.
    let mut order: Vec<(u64, usize)> = Vec::new();
    for (i, src) in sources.iter().enumerate() {
        let size = code_size(&check(fs::read(src), src));
        let mut at = order.len();
        while at > 0 && order[at - 1].0 < size {
            at -= 1;
        }
        order.insert(at, (size, i));
    }
    let mut groups: Vec<(u64, Vec<PathBuf>)> = Vec::new();
    for _ in 0..n {
        groups.push((0, Vec::new()));
    }
    for (size, i) in order {
        let mut lightest = 0;
        for g in 1..n {
            if groups[g].0 < groups[lightest].0 {
                lightest = g;
            }
        }
        groups[lightest].0 += size;
        groups[lightest].1.push(sources[i].clone());
    }
    let mut nonempty = Vec::new();
    for (_, mut group) in groups {
        if !group.is_empty() {
            sort_paths(&mut group);
            nonempty.push(group);
        }
    }
    nonempty
}

/// A source's size for balancing the groups: its bytes other than white
/// space and `//` comments, which are a third of some files and cost nothing
/// to compile.
fn code_size(text: &[u8]) -> u64 {
    let mut size = 0;
    let mut i = 0;
    while i < text.len() {
        if text[i] == b'/' && text.get(i + 1) == Some(&b'/') {
            while i < text.len() && text[i] != b'\n' {
                i += 1;
            }
        } else {
            if !text[i].is_ascii_whitespace() {
                size += 1;
            }
            i += 1;
        }
    }
    size
}

/// Compiles each (source, object) pair, `jobs` at a time; one result per
/// pair, in order.
fn compile_all(
    cxx: &OsString,
    flags: &[OsString],
    units: &[(PathBuf, PathBuf)],
    jobs: usize,
) -> Vec<Result<(), String>> {
    let mut results = Vec::new();
    for batch in units.chunks(jobs) {
        let mut running = Vec::new();
        for (source, object) in batch {
            let mut cmd = Command::new(cxx);
            cmd.args(flags).arg("-c").arg(source).arg("-o").arg(object);
            running.push(start(&mut cmd));
        }
        for child in running {
            results.push(finish(child));
        }
    }
    results
}

/// A started tool with its command line, or why it could not start.
type Started = (String, Result<Child, String>);

fn start(cmd: &mut Command) -> Started {
    let described = format!("{cmd:?}");
    cmd.stdout(Stdio::piped()).stderr(Stdio::piped());
    match cmd.spawn() {
        Ok(child) => (described, Ok(child)),
        Err(e) => (described, Err(format!("could not be run: {e}"))),
    }
}

/// Waits for a started tool; on failure, the command line and everything it
/// printed.
fn finish((described, child): Started) -> Result<(), String> {
    let output = match child.map(Child::wait_with_output) {
        Ok(Ok(output)) => output,
        Ok(Err(e)) => return Err(format!("{described}\ncould not be run: {e}")),
        Err(message) => return Err(format!("{described}\n{message}")),
    };
    let printed = format!(
        "{}{}",
        String::from_utf8_lossy(&output.stdout),
        String::from_utf8_lossy(&output.stderr)
    );
    if !output.status.success() {
        return Err(format!(
            "{described}\nfailed with {}:\n{printed}",
            output.status
        ));
    }
    // Warnings are kept for `cargo build -vv`.
    if !printed.is_empty() {
        eprintln!("{printed}");
    }
    Ok(())
}

fn walk(dir: &Path, files: &mut Vec<PathBuf>) {
    // An explicit stack: no recursion, whatever the tree's depth.
    let mut dirs = vec![dir.to_path_buf()];
    while let Some(dir) = dirs.pop() {
        let entries = check(fs::read_dir(&dir), &dir);
        for entry in entries {
            let path = check(entry, &dir).path();
            if path.is_dir() {
                dirs.push(path);
            } else {
                files.push(path);
            }
        }
    }
}

/// Insertion sort: a few dozen paths, and far less code to compile than the
/// standard library's sort.
fn sort_paths(paths: &mut [PathBuf]) {
    for i in 1..paths.len() {
        let mut j = i;
        while j > 0 && paths[j - 1] > paths[j] {
            paths.swap(j - 1, j);
            j -= 1;
        }
    }
}

fn check<T>(result: std::io::Result<T>, path: &Path) -> T {
    match result {
        Ok(value) => value,
        Err(e) => fail(&format!("{}: {e}", path.display())),
    }
}

fn fail(message: &str) -> ! {
    eprintln!("error: building the vexor C++ core failed\n{message}");
    std::process::exit(1);
}
