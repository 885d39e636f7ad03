//! Compiling the units: with the first compiler found, or the next one
//! found where it gives way (platform.rs decides which may); as many at a
//! time as job slots allow (this script's own job, each token of cargo's
//! jobserver it can take, taken as they come free, or NUM_JOBS where there
//! is no jobserver to ask); a unit that fails while the compiler is sound
//! (two files clashing on an internal name) compiled file by file instead,
//! with a warning.

use crate::plan::{self, Unit};
use crate::platform::{self, has, Tool, Toolchain};
use crate::{directive, jobs, probe, shown};
use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};

/// Lines of a failing compiler's output quoted when it gives way.
const GIVE_WAY_LINES: usize = 4;

/// The units' objects, compiled as the module comment says, or the message
/// that ends the build. Warnings go to `directives`. The job tokens taken
/// are given back when `slots` is dropped, on every return.
pub fn build(
    toolchain: &mut Toolchain,
    crate_dir: &Path,
    units: &[Unit],
    obj_dir: &Path,
    target: &str,
    directives: &mut String,
) -> Result<Vec<PathBuf>, String> {
    let mut compiler = find_compiler(toolchain, target);
    let slots = &mut Slots::new();
    let mut results = compile_all(toolchain, &compiler, crate_dir, units, slots);
    while compiler.gives_way && first_error(&results).is_some() {
        let next = match take_found(toolchain) {
            Some(next) => next,
            None => break,
        };
        gave_way(directives, &compiler, &next, &results);
        compiler = next;
        results = compile_all(toolchain, &compiler, crate_dir, units, slots);
    }
    let mut objects = Vec::new();
    let mut failed = Vec::new();
    for i in 0..units.len() {
        match &results[i] {
            Ok(()) => objects.push(units[i].object.clone()),
            Err(_) => failed.push(i),
        }
    }
    let first = match first_error(&results) {
        Some(first) => first,
        None => return Ok(objects),
    };
    // Is it the compiler, or the code?
    // A message about the compiler quotes the first line of its --version.
    let version = match toolchain.dialect {
        platform::Dialect::Gnu => probe::compiler_version(&compiler),
        platform::Dialect::Msvc => String::new(),
    };
    // Not `?`: the one use of it would instantiate the Try machinery (3 M
    // instructions of this script's compile).
    #[allow(clippy::question_mark)]
    if let Err(message) = probe::probe_cxx20(toolchain, &compiler, &version, obj_dir, target) {
        return Err(message);
    }
    let singles = plan::singles(units, &failed, obj_dir, &toolchain.object_ext);
    let mut errors = String::new();
    for result in &compile_all(toolchain, &compiler, crate_dir, &singles, slots) {
        if let Err(message) = result {
            errors += message;
            errors += "\n";
        }
    }
    if !errors.is_empty() {
        let log = obj_dir.join("core-errors.txt");
        let _ = fs::write(log.as_path(), errors.as_bytes());
        let mut message = "the vexor C++ core does not compile with `".to_string();
        message += &platform::describe(&compiler);
        message += "`";
        message += &probe::chosen_by(toolchain);
        message += ":\n";
        message += &probe::quote_lines(&errors, &log);
        message += &probe::needs_line(target);
        return Err(message);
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
    directive(directives, "warning", &[warning, line.trim()]);
    for single in &singles {
        objects.push(single.object.clone());
    }
    Ok(objects)
}

/// Warns that `compiler` failed and `next` compiles instead, quoting the
/// first lines of what it printed.
fn gave_way(directives: &mut String, compiler: &Tool, next: &Tool, results: &[Result<(), String>]) {
    let error = first_error(results).unwrap_or_default();
    // The command, then how it ended ("exited with ...:"), then its output.
    let mut lines = error.lines();
    lines.next();
    let ended = lines.next().unwrap_or_default();
    let mut text = "vexor core: `".to_string();
    text += &platform::describe(compiler);
    text += "` ";
    let bytes = ended.len() - usize::from(matches!(ended.as_bytes().last(), Some(b':')));
    text += &ended[..bytes];
    text += ", so `";
    text += &platform::describe(next);
    text += "` compiles the core instead (set CXX to choose)";
    directive(directives, "warning", &[&text]);
    for _ in 0..GIVE_WAY_LINES {
        match lines.next() {
            Some(line) => directive(directives, "warning", &["  | ", line]),
            None => break,
        }
    }
}

fn first_error(results: &[Result<(), String>]) -> Option<&str> {
    for result in results {
        if let Err(message) = result {
            return Some(message);
        }
    }
    None
}

/// Archives `objects` into the static library in `out_dir`.
pub fn archive(toolchain: &Toolchain, objects: &[PathBuf], out_dir: &Path) -> Result<(), String> {
    let lib = out_dir.join(&toolchain.lib_file);
    let _ = fs::remove_file(&lib);
    let mut ar = command(&toolchain.archiver, &toolchain.archive_args(&lib, objects));
    match finish(start(&mut ar), None) {
        Ok(()) => Ok(()),
        Err(message) => {
            let mut text =
                "archiving the vexor C++ core failed (choose the archiver with AR):\n".to_string();
            text += &message;
            Err(text)
        }
    }
}

/// Job slots: this script's own, and the jobserver's tokens it holds.
struct Slots {
    tokens: Option<jobs::Tokens>,
    num_jobs: usize,
}

impl Slots {
    fn new() -> Slots {
        let makeflags = env::var("CARGO_MAKEFLAGS").unwrap_or_default();
        Slots {
            tokens: jobs::acquire(&makeflags, 0),
            num_jobs: num_jobs(),
        }
    }

    /// How many compilers may run at once for `wanted` to run, after taking
    /// the tokens that are free.
    fn allow(&mut self, wanted: usize) -> usize {
        match &mut self.tokens {
            Some(tokens) => {
                tokens.take(wanted.saturating_sub(1));
                1 + tokens.count()
            }
            None => self.num_jobs.max(1),
        }
    }

    /// Gives back the tokens that `running` compilers do not need.
    fn keep(&mut self, running: usize) {
        if let Some(tokens) = &mut self.tokens {
            tokens.keep(running.saturating_sub(1));
        }
    }
}

/// Compiles each unit, as many at a time as `slots` allows; one result per
/// unit, in order. The oldest compile is waited for first: the units are of
/// about equal size, so it is mostly the first to end.
fn compile_all(
    toolchain: &Toolchain,
    compiler: &Tool,
    crate_dir: &Path,
    units: &[Unit],
    slots: &mut Slots,
) -> Vec<Result<(), String>> {
    let mut results = Vec::new();
    for _ in units {
        results.push(Ok(()));
    }
    let include = Path::new(plan::SOURCE_DIR);
    // Oldest first, each with the index of its unit.
    let mut running: Vec<(usize, Started)> = Vec::new();
    let mut next = 0;
    loop {
        let waiting = units.len() - next;
        if waiting > 0 {
            let allowed = slots.allow(running.len() + waiting);
            while next < units.len() && running.len() < allowed {
                let unit = &units[next];
                let args =
                    toolchain.compile_args(include, &unit.prefix, &unit.source, &unit.object);
                let mut cmd = command(compiler, &args);
                cmd.current_dir(crate_dir);
                running.push((next, start(&mut cmd)));
                next += 1;
            }
        } else {
            slots.keep(running.len());
        }
        if running.is_empty() {
            break;
        }
        let (i, started) = running.remove(0);
        results[i] = finish(started, Some(&units[i].object));
    }
    results
}

/// The first of the toolchain's compilers that can be found, or the end of
/// the build with a message naming each one tried (no job tokens are held
/// yet).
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
    let mut message = String::new();
    if toolchain.compiler_var.is_empty() {
        message += "no C++ compiler found: tried ";
        message += &tried;
        message += ", none is on PATH.\n";
    } else {
        message += "the C++ compiler ";
        message += &tried;
        message += " (from ";
        message += &toolchain.compiler_var;
        message += ") was not found.\n";
    }
    message += &probe::needs_line(target);
    crate::fail(&message)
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

/// A tool's command with `args` after its own.
pub fn command(tool: &Tool, args: &[OsString]) -> Command {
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
pub type Started = (String, std::io::Result<Child>);

/// A command line as Debug shows it (the program and each argument quoted),
/// given to `shown`: one formatting path for every message.
struct Quoted<'a>(&'a Command);

impl std::fmt::Display for Quoted<'_> {
    fn fmt(&self, f: &mut std::fmt::Formatter) -> std::fmt::Result {
        std::fmt::Debug::fmt(self.0, f)
    }
}

pub fn start(cmd: &mut Command) -> Started {
    let described = shown(&Quoted(cmd));
    cmd.stdin(Stdio::null())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped());
    (described, cmd.spawn())
}

/// Waits for a started tool, which was to write `output`; on failure, the
/// command line and everything it printed.
pub fn finish((described, child): Started, output: Option<&Path>) -> Result<(), String> {
    let ran = match child {
        Ok(child) => child.wait_with_output(),
        Err(e) => Err(e),
    };
    let result = match ran {
        Ok(result) => result,
        Err(e) => {
            let mut error = described;
            error += "\ncould not be run: ";
            error += &shown(&e);
            return Err(error);
        }
    };
    let mut printed = String::from_utf8_lossy(&result.stdout).into_owned();
    printed += &String::from_utf8_lossy(&result.stderr);
    if !result.status.success() {
        let mut error = described;
        error += "\nexited with ";
        error += &shown(&result.status);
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
            let mut error = described;
            error += "\nexited successfully but wrote no object file ";
            error += &shown(&path.display());
            return Err(error);
        }
    }
    // Warnings are kept for `cargo build -vv`.
    if !printed.is_empty() {
        eprintln!("{printed}");
    }
    Ok(())
}
