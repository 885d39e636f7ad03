//! Compiles the C++ core (core/src/**/*.cpp) into a static library and links
//! it, with the system C++ compiler and nothing else.
//!
//! Honours CXX (default `c++`), CXXFLAGS (after ours, so they can override
//! them), AR (default `ar`) and VEXOR_CXX_STDLIB (the C++ runtime to link,
//! default `stdc++`; empty for none).
//!
//! A user's first build waits for this, so it is built for compile time: the
//! sources are grouped into one translation unit per job cargo grants (the
//! standard headers, about half a second per unit in C++20, are then read
//! once per job), the groups compile side by side, and the optimisation level
//! is -Og, which compiles as fast as -O0 while the derive runs nearly as fast
//! as at -O1. Should a group fail to compile (two files clashing on an
//! internal name), its files are compiled one by one instead, with a warning.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;

const OPT_LEVEL: &str = "-Og";

fn main() {
    let manifest_dir = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").unwrap());
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").unwrap());
    let src_dir = manifest_dir.join("core").join("src");

    println!("cargo::rerun-if-changed=build.rs");
    println!("cargo::rerun-if-changed={}", src_dir.display());
    for var in ["CXX", "CXXFLAGS", "AR", "VEXOR_CXX_STDLIB"] {
        println!("cargo::rerun-if-env-changed={var}");
    }

    let mut files = Vec::new();
    walk(&src_dir, &mut files);
    files.sort();
    for file in &files {
        println!("cargo::rerun-if-changed={}", file.display());
    }
    let sources: Vec<PathBuf> = files
        .into_iter()
        .filter(|f| f.extension().is_some_and(|e| e == "cpp"))
        .collect();
    if sources.is_empty() {
        fail(&format!("no C++ sources under {}", src_dir.display()));
    }

    let mut flags: Vec<OsString> = ["-std=c++20", "-fPIC", "-pipe", OPT_LEVEL]
        .iter()
        .map(OsString::from)
        .collect();
    let mut include = OsString::from("-I");
    include.push(&src_dir);
    flags.push(include);
    if let Ok(extra) = env::var("CXXFLAGS") {
        flags.extend(extra.split_whitespace().map(OsString::from));
    }
    let compiler = Compiler {
        cxx: env::var_os("CXX").unwrap_or_else(|| OsString::from("c++")),
        flags,
    };

    let obj_dir = out_dir.join("core-obj");
    let _ = fs::remove_dir_all(&obj_dir);
    fs::create_dir_all(&obj_dir).unwrap_or_else(|e| fail(&format!("{}: {e}", obj_dir.display())));
    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .unwrap_or(1)
        .clamp(1, sources.len());

    let groups = group_sources(&sources, jobs);
    let units: Vec<Unit> = groups
        .iter()
        .enumerate()
        .map(|(i, group)| {
            let source = obj_dir.join(format!("core-{i}.cpp"));
            let text: String = group
                .iter()
                .map(|f| format!("#include \"{}\"\n", f.display()))
                .collect();
            fs::write(&source, text)
                .unwrap_or_else(|e| fail(&format!("{}: {e}", source.display())));
            Unit {
                object: obj_dir.join(format!("core-{i}.o")),
                source,
            }
        })
        .collect();

    let mut objects = Vec::new();
    let mut retry = Vec::new();
    for (i, result) in compiler.compile_all(&units, jobs).into_iter().enumerate() {
        match result {
            Ok(()) => objects.push(units[i].object.clone()),
            Err(message) => retry.push((i, message)),
        }
    }
    if !retry.is_empty() {
        let singles: Vec<Unit> = retry
            .iter()
            .flat_map(|(i, _)| &groups[*i])
            .map(|src| {
                let rel = src.strip_prefix(&src_dir).unwrap_or(src);
                let name = rel.to_string_lossy().replace(['/', '\\'], "-");
                Unit {
                    source: src.clone(),
                    object: obj_dir.join(format!("{name}.o")),
                }
            })
            .collect();
        let errors: Vec<String> = compiler
            .compile_all(&singles, jobs)
            .into_iter()
            .filter_map(Result::err)
            .collect();
        if !errors.is_empty() {
            fail(&errors.join("\n"));
        }
        let first = retry[0]
            .1
            .lines()
            .find(|l| l.contains("error"))
            .unwrap_or("");
        println!(
            "cargo::warning=vexor core: files clash when compiled together, so they were \
             compiled one by one (slower): {}",
            first.trim()
        );
        objects.extend(singles.into_iter().map(|u| u.object));
    }

    let lib = out_dir.join("libvexor_core.a");
    let _ = fs::remove_file(&lib);
    let ar = env::var_os("AR").unwrap_or_else(|| OsString::from("ar"));
    let mut cmd = Command::new(ar);
    cmd.arg("crs").arg(&lib).args(&objects);
    if let Err(message) = run(&mut cmd) {
        fail(&message);
    }

    println!("cargo::rustc-link-search=native={}", out_dir.display());
    println!("cargo::rustc-link-lib=static=vexor_core");
    let stdlib = env::var("VEXOR_CXX_STDLIB").unwrap_or_else(|_| "stdc++".to_owned());
    if !stdlib.is_empty() {
        println!("cargo::rustc-link-lib={stdlib}");
    }
}

/// Splits the sources into `n` groups of about equal size (largest first
/// onto the lightest group), each in path order: the same tree and job count
/// always give the same units.
fn group_sources(sources: &[PathBuf], n: usize) -> Vec<Vec<PathBuf>> {
    let mut by_size: Vec<(u64, &PathBuf)> = sources
        .iter()
        .map(|s| (fs::metadata(s).map(|m| m.len()).unwrap_or(0), s))
        .collect();
    by_size.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(b.1)));
    let mut groups: Vec<(u64, Vec<PathBuf>)> = vec![(0, Vec::new()); n];
    for (size, src) in by_size {
        let lightest = (0..n).min_by_key(|&i| (groups[i].0, i)).unwrap();
        groups[lightest].0 += size;
        groups[lightest].1.push(src.clone());
    }
    groups
        .into_iter()
        .map(|(_, mut g)| {
            g.sort();
            g
        })
        .filter(|g| !g.is_empty())
        .collect()
}

struct Unit {
    source: PathBuf,
    object: PathBuf,
}

struct Compiler {
    cxx: OsString,
    flags: Vec<OsString>,
}

impl Compiler {
    /// Compiles every unit, `jobs` at a time; one result per unit, in order.
    fn compile_all(&self, units: &[Unit], jobs: usize) -> Vec<Result<(), String>> {
        let next = AtomicUsize::new(0);
        let results = Mutex::new((0..units.len()).map(|_| Ok(())).collect::<Vec<_>>());
        thread::scope(|scope| {
            for _ in 0..jobs.min(units.len()) {
                scope.spawn(|| loop {
                    let i = next.fetch_add(1, Ordering::Relaxed);
                    let Some(unit) = units.get(i) else { break };
                    let mut cmd = Command::new(&self.cxx);
                    cmd.args(&self.flags)
                        .arg("-c")
                        .arg(&unit.source)
                        .arg("-o")
                        .arg(&unit.object);
                    let result = run(&mut cmd);
                    results.lock().unwrap()[i] = result;
                });
            }
        });
        results.into_inner().unwrap()
    }
}

fn walk(dir: &Path, files: &mut Vec<PathBuf>) {
    // An explicit stack: no recursion, whatever the tree's depth.
    let mut dirs = vec![dir.to_path_buf()];
    while let Some(dir) = dirs.pop() {
        let entries =
            fs::read_dir(&dir).unwrap_or_else(|e| fail(&format!("{}: {e}", dir.display())));
        for entry in entries {
            let path = entry
                .unwrap_or_else(|e| fail(&format!("{}: {e}", dir.display())))
                .path();
            if path.is_dir() {
                dirs.push(path);
            } else {
                files.push(path);
            }
        }
    }
}

/// Runs a tool; on failure, the command line and everything it printed.
fn run(cmd: &mut Command) -> Result<(), String> {
    let described = format!("{cmd:?}");
    match cmd.output() {
        Ok(Output {
            status,
            stdout,
            stderr,
        }) if status.success() => {
            // Warnings are kept for `cargo build -vv`.
            if !stderr.is_empty() || !stdout.is_empty() {
                eprintln!(
                    "{}{}",
                    String::from_utf8_lossy(&stdout),
                    String::from_utf8_lossy(&stderr)
                );
            }
            Ok(())
        }
        Ok(Output {
            status,
            stdout,
            stderr,
        }) => Err(format!(
            "{described}\nfailed with {status}:\n{}{}",
            String::from_utf8_lossy(&stdout),
            String::from_utf8_lossy(&stderr)
        )),
        Err(e) => Err(format!("{described}\ncould not be run: {e}")),
    }
}

fn fail(message: &str) -> ! {
    eprintln!("error: building the vexor C++ core failed\n{message}");
    std::process::exit(1);
}
