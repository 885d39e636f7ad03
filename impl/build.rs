//! Compiles the C++ core (core/src/**/*.cpp) into a static library and links
//! it, with the platform's C++ compiler and nothing else. Which compiler,
//! flags, archiver and C++ runtime is decided in build/platform.rs (CXX,
//! CXXFLAGS, AR and their per-target forms; VEXOR_CXX_STDLIB; on Linux
//! clang++ before c++ where no variable chose, being the faster to compile
//! with).
//!
//! A user's first build waits for this, so it is built for compile time,
//! without optimisation (platform.rs): the sources are grouped into a few
//! translation units of about equal code size (inline functions and the
//! headers are compiled once per unit), one per job token free in cargo's
//! jobserver and at most MAX_UNITS, and the units compile side by side as
//! child processes. Should a unit fail while the compiler is sound (two
//! files clashing on an internal name), its files are compiled one by one
//! instead, with a warning.
//!
//! When the compiler is missing, fails, is not in C++20 mode or is not a
//! compiler at all, the build stops with one message that says so, what was
//! tried and how to choose another. Nothing goes to stdout before the
//! compile has succeeded (cargo reruns a failed build script anyway), so
//! cargo's report of a failure shows that message alone.
//!
//! It also tells the proc-macro what the compiler offers, as cfgs: from
//! `rustc -V`, `vexor_backtrace` (std::backtrace, Rust 1.65) and
//! `vexor_diagnostic` (the `diagnostic` attributes the runtime uses, 1.85),
//! which the hidden attribute `__cfg` applies to the runtime's items, so
//! that the runtime crate needs no build script; and,
//! with the feature `provide`, `vexor_provide` where the unstable generic
//! member access API (`core::error::Request`) is usable, found by compiling
//! a tiny crate: only then does the derive emit `provide` methods, since on
//! a stable compiler such a method cannot compile. Both run beside the C++
//! compile. The proc-macro is built by the same rustc as the runtime, also
//! when cross-compiling.
//!
//! This file is compiled before it runs, in debug mode, so it is on the
//! critical path too: it keeps to plain loops (no threads, few closures,
//! iterator adapters and generic helpers), which compile in a fraction of
//! the time, appends text in pieces where a `format!` would only join
//! strings (one costs several plain calls to compile), and keeps to what
//! Rust 1.63 knows.

#[path = "build/jobs.rs"]
mod jobs;
#[path = "build/platform.rs"]
mod platform;

use platform::{has, Tool, Toolchain};
use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};

/// The most translation units made: each more one compiles the headers and
/// the inline functions it uses again, about 0.34 s of CPU with g++ at -O0
/// (one unit 2.48 s, two 2.81 s, three 3.16 s on the benchmark machine) and
/// about 0.2 s with clang++, for about as much wall time saved while job
/// tokens are free: at 15 jobs, 3 units against 2 built the one-enum crate
/// 0.24 s (clang++) to 0.33 s (g++) sooner, for 0.2 s more CPU.
const MAX_UNITS: usize = 3;

/// Lines of compiler output a failure message quotes.
const QUOTED_LINES: usize = 12;

fn main() {
    let manifest_dir = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").unwrap());
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").unwrap());
    let src_dir = manifest_dir.join("core").join("src");

    // Printed once everything has worked.
    let mut directives = String::new();
    directives += "cargo:rerun-if-changed=build.rs\ncargo:rerun-if-changed=build\n";
    // A directory: cargo watches every file under it.
    directive(
        &mut directives,
        "rerun-if-changed",
        &[&src_dir.to_string_lossy()],
    );

    let mut files = Vec::new();
    walk(&src_dir, &mut files);
    sort_paths(&mut files);
    let mut sources = Vec::new();
    for file in files {
        if file.extension() == Some("cpp".as_ref()) {
            sources.push(file);
        }
    }
    if sources.is_empty() {
        fail(&format!("no C++ sources under {}", src_dir.display()));
    }

    let target = env::var("TARGET").unwrap_or_default();
    let host = env::var("HOST").unwrap_or_default();
    let mut lookup = |name: &str| {
        if !name.starts_with("CARGO_") {
            directive(&mut directives, "rerun-if-env-changed", &[name]);
        }
        env::var(name).ok()
    };
    let is_file = |path: &str| Path::new(path).is_file();
    let mut toolchain = platform::choose(&target, &host, &mut lookup, &is_file);
    let mut compiler = find_compiler(&mut toolchain, &target);

    let obj_dir = out_dir.join("core-obj");
    let _ = fs::remove_dir_all(&obj_dir);
    check(fs::create_dir_all(&obj_dir), &obj_dir);
    let mut sizes = Vec::new();
    for src in &sources {
        sizes.push(code_size(&check(fs::read(src), src)));
    }

    // rustc's version, asked beside the compile: it decides the cfgs below,
    // and cargo before 1.80 warns about check-cfg directives.
    let rustc_version = rustc()
        .arg("-V")
        .stdin(Stdio::null())
        .stdout(Stdio::piped())
        .stderr(Stdio::null())
        .spawn()
        .ok();
    let probe = match env::var_os("CARGO_FEATURE_PROVIDE") {
        Some(_) => start_probe(&out_dir),
        None => None,
    };

    // One unit per job this script may run: its own, plus each free token
    // of cargo's jobserver (held until the compilers are done), or NUM_JOBS
    // where there is no jobserver to ask.
    let makeflags = env::var("CARGO_MAKEFLAGS").unwrap_or_default();
    let max_units = MAX_UNITS.min(sources.len());
    let mut tokens = jobs::acquire(&makeflags, max_units - 1);
    let jobs = match &tokens {
        Some(tokens) => 1 + tokens.count(),
        None => num_jobs(),
    };
    let jobs = jobs.clamp(1, max_units);

    let (unit_of, unit_count) = group_sources(&sizes, jobs);
    let mut units = Vec::new();
    for i in 0..unit_count {
        let name = format!("core-{i}.");
        let source = obj_dir.join(name.clone() + "cpp");
        let mut text = String::new();
        for j in 0..sources.len() {
            if unit_of[j] == i {
                text += "#include \"";
                text += &sources[j].to_string_lossy();
                text += "\"\n";
            }
        }
        if let Err(e) = fs::write(&source, text) {
            drop(tokens);
            io_fail(&e, &source);
        }
        units.push((source, obj_dir.join(name + &toolchain.object_ext)));
    }

    let mut objects = Vec::new();
    let mut singles = Vec::new();
    let mut first_error = None;
    let mut results = compile_all(&toolchain, &compiler, &src_dir, &units, jobs);
    // clang++ goes first for its speed where no variable chose, and gives way
    // to the next compiler found should it fail (one too old beside a good
    // g++): a user who never chose it keeps a build that worked with c++.
    if any_failed(&results) && toolchain.compiler_var.is_empty() && compiler.program == "clang++" {
        if let Some(next) = take_found(&mut toolchain) {
            compiler = next;
            results = compile_all(&toolchain, &compiler, &src_dir, &units, jobs);
        }
    }
    for i in 0..results.len() {
        match &results[i] {
            Ok(()) => objects.push(units[i].1.clone()),
            Err(message) => {
                if first_error.is_none() {
                    first_error = Some(message.clone());
                }
                for j in 0..sources.len() {
                    if unit_of[j] != i {
                        continue;
                    }
                    let src = &sources[j];
                    let rel = src.strip_prefix(&src_dir).unwrap_or(src);
                    let mut name = String::new();
                    for c in rel.to_string_lossy().chars() {
                        name.push(if c == '/' || c == '\\' { '-' } else { c });
                    }
                    name.push('.');
                    name.push_str(&toolchain.object_ext);
                    singles.push((src.clone(), obj_dir.join(name)));
                }
            }
        }
    }
    if let Some(first) = first_error {
        // Is it the compiler, or the code?
        // A message about the compiler quotes the first line of its --version.
        let version = match toolchain.dialect {
            platform::Dialect::Gnu => compiler_version(&compiler),
            platform::Dialect::Msvc => String::new(),
        };
        if let Err(message) = probe_cxx20(&toolchain, &compiler, &version, &obj_dir, &target) {
            drop(tokens);
            fail(&message);
        }
        let mut errors = String::new();
        for result in &compile_all(&toolchain, &compiler, &src_dir, &singles, jobs) {
            if let Err(message) = result {
                errors += message;
                errors += "\n";
            }
        }
        if !errors.is_empty() {
            drop(tokens);
            let log = out_dir.join("core-errors.txt");
            let _ = fs::write(&log, &errors);
            let mut message = format!(
                "the vexor C++ core does not compile with `{}`{}:\n",
                platform::describe(&compiler),
                chosen_by(&toolchain)
            );
            message += &quote_lines(&errors, &log);
            message += &needs_line(&target);
            fail(&message);
        }
        let mut line = "";
        for l in first.lines() {
            if has(l, "error") {
                line = l;
                break;
            }
        }
        let warning = "vexor core: files clash when compiled together, so they were compiled \
                       one by one (slower): ";
        directive(&mut directives, "warning", &[warning, line.trim()]);
        for (_, object) in &singles {
            objects.push(object.clone());
        }
    }
    if let Some(tokens) = &mut tokens {
        tokens.release();
    }

    let lib = out_dir.join(&toolchain.lib_file);
    let _ = fs::remove_file(&lib);
    let mut ar = command(&toolchain.archiver, &toolchain.archive_args(&lib, &objects));
    if let Err(message) = finish(start(&mut ar), None) {
        fail(&format!(
            "archiving the vexor C++ core failed (choose the archiver with AR):\n{message}"
        ));
    }

    // What the compiler offers, for the derive and for the runtime's items
    // that the hidden attribute `__cfg` keeps, drops or adds to.
    let minor = rustc_minor(rustc_version);
    if minor >= 80 {
        directives +=
            "cargo:rustc-check-cfg=cfg(vexor_backtrace, vexor_diagnostic, vexor_provide)\n";
    }
    // std::backtrace is stable from 1.65.
    if minor >= 65 {
        directives += "cargo:rustc-cfg=vexor_backtrace\n";
    }
    // `#[diagnostic::on_unimplemented]` is read from 1.78,
    // `#[diagnostic::do_not_recommend]` from 1.85.
    if minor >= 85 {
        directives += "cargo:rustc-cfg=vexor_diagnostic\n";
    }
    if finish_probe(probe) {
        directives += "cargo:rustc-cfg=vexor_provide\n";
    }

    directive(
        &mut directives,
        "rustc-link-search",
        &["native=", &out_dir.to_string_lossy()],
    );
    directives += "cargo:rustc-link-lib=static=vexor_core\n";
    if let Some(runtime) = &toolchain.runtime {
        directive(&mut directives, "rustc-link-lib", &[runtime]);
    }
    print!("{directives}");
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

/// The first of the toolchain's compilers that can be found, or the end of
/// the build with a message naming each one tried.
fn find_compiler(toolchain: &mut Toolchain, target: &str) -> Tool {
    let mut tried = String::new();
    for tool in &toolchain.compilers {
        if !tried.is_empty() {
            tried += ", ";
        }
        tried += "`";
        tried += &tool.program;
        tried += "`";
    }
    if let Some(tool) = take_found(toolchain) {
        return tool;
    }
    let what = if toolchain.compiler_var.is_empty() {
        format!("no C++ compiler found: tried {tried}, none is on PATH.\n")
    } else {
        format!(
            "the C++ compiler {tried} (from {}) was not found.\n",
            toolchain.compiler_var
        )
    };
    fail(&format!("{what}{}", needs_line(target)))
}

/// Takes the first of the toolchain's compilers that can be found out of its
/// list, and the ones before it.
fn take_found(toolchain: &mut Toolchain) -> Option<Tool> {
    while !toolchain.compilers.is_empty() {
        let tool = toolchain.compilers.remove(0);
        if on_path(&tool.program) {
            return Some(tool);
        }
    }
    None
}

fn any_failed(results: &[Result<(), String>]) -> bool {
    for result in results {
        if result.is_err() {
            return true;
        }
    }
    false
}

/// What the compiler prints for --version, if it exits successfully.
fn compiler_version(compiler: &Tool) -> String {
    let version: [OsString; 1] = ["--version".into()];
    match command(compiler, &version).stdin(Stdio::null()).output() {
        Ok(out) if out.status.success() => String::from_utf8_lossy(&out.stdout).into_owned(),
        _ => String::new(),
    }
}

/// Whether `program` can be found as the OS would look it up to run it.
fn on_path(program: &str) -> bool {
    let exe = cfg!(windows) && !program.to_ascii_lowercase().ends_with(".exe");
    let candidate = |path: PathBuf| path.is_file() || (exe && path.with_extension("exe").is_file());
    if has(program, "/") || has(program, "\\") {
        return candidate(PathBuf::from(program));
    }
    let path = env::var_os("PATH").unwrap_or_default();
    for dir in env::split_paths(&path) {
        if candidate(dir.join(program)) {
            return true;
        }
    }
    false
}

const PROBE_CXX: &str = "// Whether the compiler, with the flags given, compiles C++20.\n\
    #if defined(_MSVC_LANG)\n#define VEXOR_LANG _MSVC_LANG\n#else\n#define VEXOR_LANG __cplusplus\n#endif\n\
    #if VEXOR_LANG < 202002L\n#error vexor-probe: the language level is below C++20\n#endif\n\
    #include <span>\n#include <string_view>\n\
    struct Pair { int a; int b; };\n\
    constexpr Pair pair{.a = 1, .b = 2};\n\
    template <class T> concept Small = sizeof(T) <= 8;\n\
    constexpr int sum(std::span<const int> values) { int t = 0; for (int v : values) t += v; return t; }\n\
    constexpr int values[] = {1, 2};\n\
    static_assert(Small<Pair> && sum(values) == 3 && pair.b == 2);\n";

/// Compiles a small C++20 file as the core is compiled: `Err` with the
/// message for the user when that fails. `version` is what the compiler
/// printed for --version.
fn probe_cxx20(
    toolchain: &Toolchain,
    compiler: &Tool,
    version: &str,
    obj_dir: &Path,
    target: &str,
) -> Result<(), String> {
    let source = obj_dir.join("probe.cpp");
    let object = obj_dir.join(format!("probe.{}", toolchain.object_ext));
    // No exit from here: the caller still holds job tokens.
    if let Err(e) = fs::write(&source, PROBE_CXX) {
        return Err(io_message(&e, &source));
    }
    let mut cmd = command(compiler, &toolchain.compile_args(obj_dir, &source, &object));
    let error = match finish(start(&mut cmd), Some(&object)) {
        Ok(()) => return Ok(()),
        Err(error) => error,
    };
    let mut lines = error.lines();
    let command_line = lines.next().unwrap_or_default();
    let output = error.get(command_line.len() + 1..).unwrap_or_default();
    let mut message = format!("`{}`{}", platform::describe(compiler), chosen_by(toolchain));
    if has(&error, "could not be run:") {
        message += " could not be run.\n";
    } else if has(&error, "vexor-probe:") {
        message += " does not compile C++20 (its __cplusplus is below 202002).\n";
        if toolchain.user_std {
            message +=
                "  CXXFLAGS sets the language standard itself, after ours: drop that flag.\n";
        }
    } else if has(&error, "wrote no object file") {
        message +=
            " is not a C++ compiler: it compiled a test file without writing an object file.\n";
    } else {
        message += " could not compile a small C++20 test file.\n";
    }
    let version = version.lines().next().unwrap_or_default().trim();
    if !version.is_empty() {
        message += "  version: ";
        message += version;
        message += "\n";
    }
    message += "  command: ";
    message += command_line;
    message += "\n";
    if !has(&error, "vexor-probe:") {
        message += &quote_lines(output, &obj_dir.join("probe-errors.txt"));
    }
    message += &needs_line(target);
    Err(message)
}

/// The first lines of a failure, indented; the whole of it is written to
/// `log` when that is longer.
fn quote_lines(text: &str, log: &Path) -> String {
    let mut quoted = String::new();
    let mut count = 0;
    for line in text.lines() {
        count += 1;
        if count <= QUOTED_LINES {
            quoted += "  | ";
            quoted += line;
            quoted += "\n";
        }
    }
    if count > QUOTED_LINES {
        let _ = fs::write(log, text);
        quoted += &format!(
            "  | ... {} more lines, all in {}\n",
            count - QUOTED_LINES,
            log.display()
        );
    }
    quoted
}

fn chosen_by(toolchain: &Toolchain) -> String {
    let mut text = String::new();
    if !toolchain.compiler_var.is_empty() {
        text += " (from ";
        text += &toolchain.compiler_var;
        text += ")";
    }
    text
}

/// What is needed and how to choose it: the close of every message about
/// the compiler.
fn needs_line(target: &str) -> String {
    format!(
        "vexor needs {}.\n{}, or set CXX to one (CXXFLAGS adds flags after ours).\n",
        platform::NEEDED,
        capitalise(platform::install_hint(target))
    )
}

fn capitalise(text: &str) -> String {
    let mut out = text[..1].to_ascii_uppercase();
    out += &text[1..];
    out
}

/// NUM_JOBS, or 1. Digits by hand: far less code than str::parse.
fn num_jobs() -> usize {
    let mut jobs = 0usize;
    for b in env::var("NUM_JOBS").unwrap_or_default().bytes() {
        if !b.is_ascii_digit() {
            return 1;
        }
        jobs = jobs
            .saturating_mul(10)
            .saturating_add(usize::from(b - b'0'));
    }
    jobs
}

const PROBE: &str = "#![feature(error_generic_member_access)]\n#![no_std]\n\
    pub fn probe<'a>(e: &'a (dyn core::error::Error + 'static), r: &mut core::error::Request<'a>) \
    { e.provide(r); r.provide_ref::<u8>(&0); }\n";

/// Starts compiling a tiny crate that uses the generic member access API,
/// with the rustc, target and flags cargo builds with.
fn start_probe(out_dir: &Path) -> Option<Child> {
    let src = out_dir.join("provide-probe.rs");
    fs::write(&src, PROBE).ok()?;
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
    Command::new(env::var_os("RUSTC").unwrap_or_else(|| "rustc".into()))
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

/// Splits the sources into at most `n` units of about equal size (largest
/// first onto the lightest unit): the unit of each source, and how many
/// units there are. Each unit's sources keep their order, so the same tree
/// and job count always give the same units.
#[allow(clippy::same_item_push)]
fn group_sources(sizes: &[u64], n: usize) -> (Vec<usize>, usize) {
    // The sources, largest first, in path order among equals.
    let mut order: Vec<usize> = Vec::new();
    for i in 0..sizes.len() {
        let mut at = order.len();
        while at > 0 && sizes[order[at - 1]] < sizes[i] {
            at -= 1;
        }
        order.insert(at, i);
    }
    // Filled by pushes: far less code to compile than vec![0; n].
    let mut loads: Vec<u64> = Vec::new();
    for _ in 0..n {
        loads.push(0);
    }
    let mut unit_of: Vec<usize> = Vec::new();
    for _ in 0..sizes.len() {
        unit_of.push(0);
    }
    for &i in &order {
        let mut lightest = 0;
        for g in 1..n {
            if loads[g] < loads[lightest] {
                lightest = g;
            }
        }
        loads[lightest] += sizes[i];
        unit_of[i] = lightest;
    }
    // Units numbered in group order, without the groups left empty (where
    // sources have no code).
    let mut units = 0;
    for g in 0..n {
        let mut used = false;
        for unit in &mut unit_of {
            if *unit == g {
                *unit = units;
                used = true;
            }
        }
        if used {
            units += 1;
        }
    }
    (unit_of, units)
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
    toolchain: &Toolchain,
    compiler: &Tool,
    include: &Path,
    units: &[(PathBuf, PathBuf)],
    jobs: usize,
) -> Vec<Result<(), String>> {
    let mut results = Vec::new();
    for batch in units.chunks(jobs) {
        let mut running = Vec::new();
        for (source, object) in batch {
            let mut cmd = command(compiler, &toolchain.compile_args(include, source, object));
            running.push((start(&mut cmd), object));
        }
        // Oldest first.
        running.reverse();
        while let Some((child, object)) = running.pop() {
            results.push(finish(child, Some(object)));
        }
    }
    results
}

/// A tool's command with `args` after its own.
fn command(tool: &Tool, args: &[OsString]) -> Command {
    let mut cmd = Command::new(&tool.program);
    for arg in &tool.args {
        cmd.arg(arg);
    }
    for arg in args {
        cmd.arg(arg);
    }
    cmd
}

/// A started tool with its command line, or why it could not start.
type Started = (String, std::io::Result<Child>);

fn start(cmd: &mut Command) -> Started {
    let described = format!("{cmd:?}");
    cmd.stdin(Stdio::null())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped());
    (described, cmd.spawn())
}

/// Waits for a started tool, which was to write `output`; on failure, the
/// command line and everything it printed.
fn finish((described, child): Started, output: Option<&Path>) -> Result<(), String> {
    let ran = match child {
        Ok(child) => child.wait_with_output(),
        Err(e) => Err(e),
    };
    let result = match ran {
        Ok(result) => result,
        Err(e) => return Err(format!("{described}\ncould not be run: {e}")),
    };
    let mut printed = String::from_utf8_lossy(&result.stdout).into_owned();
    printed += &String::from_utf8_lossy(&result.stderr);
    if !result.status.success() {
        let mut error = format!("{described}\nexited with {}", result.status);
        if printed.trim().is_empty() {
            error += " and printed nothing";
        } else {
            error += ":\n";
            error += printed.trim_end();
        }
        return Err(error);
    }
    if let Some(path) = output {
        if !path.is_file() {
            return Err(format!(
                "{described}\nexited successfully but wrote no object file {}",
                path.display()
            ));
        }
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
                // The lexer reads whole source files for the tests and
                // tools; the derive gets its tokens from the compiler.
                if path.file_name() == Some("lex".as_ref()) {
                    continue;
                }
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
        Err(e) => io_fail(&e, path),
    }
}

fn io_fail(e: &std::io::Error, path: &Path) -> ! {
    fail(&io_message(e, path))
}

fn io_message(e: &std::io::Error, path: &Path) -> String {
    format!("{}: {e}", path.display())
}

fn fail(message: &str) -> ! {
    let end = if message.as_bytes().last() == Some(&b'\n') {
        ""
    } else {
        "\n"
    };
    eprint!("error: {message}{end}");
    std::process::exit(1);
}
