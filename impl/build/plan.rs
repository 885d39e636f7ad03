//! Which sources make the core and how they are grouped into translation
//! units. The grouping depends on the tree alone, not on the job slots or
//! the output directory, and every path in a unit's command but its object
//! is relative to the crate's directory (where the compiler runs): so the
//! same tree gives the same compile commands in every build, and a compiler
//! cache (ccache, sccache) recognises each unit.

use crate::{check, shown};
use std::fs;
use std::path::{Path, PathBuf};

/// How many translation units the core is compiled in. Fixed, not
/// following the free job tokens, so that a cache hits whatever `-j` says.
/// Each unit more compiles the headers and the inline functions it uses
/// again (about 0.15 s of CPU with clang++ at -O0). Two fill the two job
/// slots of `-j2` in one round, where four need two rounds: in one
/// `scripts/bench-peers` run of 3 rounds, a cold build of a crate with one
/// error type took 1.76 s at -j2 with two units and 1.98 s with four, and
/// 2.80 s of CPU against 3.25 s at default jobs, where four were quicker
/// in wall time (1.59 s against 1.75 s).
pub const UNITS: usize = 2;

/// The sources' directory, relative to the crate's.
pub const SOURCE_DIR: &str = "core/src";

/// A translation unit: a source with others included before it.
pub struct Unit {
    /// Relative to the crate's directory, as are `prefix`'s.
    pub source: PathBuf,
    pub prefix: Vec<PathBuf>,
    pub object: PathBuf,
}

/// The core's C++ sources under `crate_dir`, relative to it and in path
/// order; the end of the build if there are none.
pub fn sources(crate_dir: &Path) -> Vec<PathBuf> {
    let mut files = Vec::new();
    walk(&crate_dir.join(SOURCE_DIR), &mut files);
    sort_paths(&mut files);
    let mut sources = Vec::new();
    for file in &files {
        if matches!(file.extension(), Some(ext) if ext == "cpp") {
            let rel = file.strip_prefix(crate_dir).unwrap_or(file);
            sources.push(rel.to_path_buf());
        }
    }
    if sources.is_empty() {
        let mut message = "no C++ sources under ".to_string();
        message += &shown(&crate_dir.join(SOURCE_DIR).display());
        crate::fail(&message);
    }
    sources
}

/// The units of `sources` (relative to `crate_dir`), their objects in
/// `obj_dir` named core-N.`ext`.
pub fn units(crate_dir: &Path, sources: &[PathBuf], obj_dir: &Path, ext: &str) -> Vec<Unit> {
    let mut sizes = Vec::new();
    for src in sources {
        let path = crate_dir.join(src);
        sizes.push(code_size(&check(fs::read(&path), &path)));
    }
    let (unit_of, count) = group_sources(&sizes, UNITS);
    let mut units = Vec::new();
    for i in 0..count {
        let mut name = "core-".to_string();
        name += &shown(&i);
        name += ".";
        name += ext;
        let mut members = Vec::new();
        for j in 0..sources.len() {
            if unit_of[j] == i {
                members.push(sources[j].clone());
            }
        }
        // The last in path order is compiled, the others included before it.
        let source = match members.pop() {
            Some(source) => source,
            None => PathBuf::new(),
        };
        units.push(Unit {
            source,
            prefix: members,
            object: obj_dir.join(name),
        });
    }
    units
}

/// Each source of the `chosen` units as a unit of its own, its object named
/// after its path.
pub fn singles(units: &[Unit], chosen: &[usize], obj_dir: &Path, ext: &str) -> Vec<Unit> {
    let mut singles = Vec::new();
    for &i in chosen {
        let unit = &units[i];
        for j in 0..unit.prefix.len() + 1 {
            let src = if j < unit.prefix.len() {
                &unit.prefix[j]
            } else {
                &unit.source
            };
            let rel = src.strip_prefix(SOURCE_DIR).unwrap_or(src);
            let mut name = String::new();
            for c in rel.to_string_lossy().chars() {
                name.push(if c == '/' || c == '\\' { '-' } else { c });
            }
            name.push('.');
            name.push_str(ext);
            singles.push(Unit {
                source: src.clone(),
                prefix: Vec::new(),
                object: obj_dir.join(name),
            });
        }
    }
    singles
}

/// Splits the sources into at most `n` units of about equal size (largest
/// first onto the lightest unit): the unit of each source, and how many
/// units there are. Each unit's sources keep their order, so the same tree
/// always gives the same units.
#[allow(clippy::same_item_push)]
pub fn group_sources(sizes: &[usize], n: usize) -> (Vec<usize>, usize) {
    // The sources, largest first, in path order among equals.
    let mut order: Vec<usize> = Vec::new();
    for i in 0..sizes.len() {
        // Inserted by shifting the smaller ones up: no Vec::insert to compile.
        order.push(i);
        let mut at = order.len() - 1;
        while at > 0 && sizes[order[at - 1]] < sizes[i] {
            order[at] = order[at - 1];
            at -= 1;
        }
        order[at] = i;
    }
    // Filled by pushes: far less code to compile than vec![0; n].
    let mut loads: Vec<usize> = Vec::new();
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
fn code_size(text: &[u8]) -> usize {
    let mut size = 0;
    let mut i = 0;
    while i < text.len() {
        if text[i] == b'/' && matches!(text.get(i + 1), Some(b'/')) {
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
