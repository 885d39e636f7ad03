//! Which C++ compiler, flags, archiver and C++ runtime build the core for a
//! target, from cargo's TARGET and HOST and the environment. Pure: the
//! environment comes in as a lookup, so a test can give any target's.
//!
//! Variables, each looked up as NAME_<target>, NAME_<target with
//! underscores>, HOST_NAME (TARGET_NAME when cross-compiling), then NAME:
//! CXX (a compiler, possibly behind a wrapper: `ccache c++`), CXXFLAGS (after
//! ours, so they can override them) and AR. VEXOR_CXX_STDLIB names the C++
//! runtime to link (empty for none).
//!
//! Kept to plain loops and owned strings: build.rs includes this file, and
//! it is compiled before every first build.

use std::ffi::OsString;
use std::path::Path;

/// The level the core is optimised at by default, per flag dialect. A
/// user's first build waits for this compile, and a derive call takes a
/// fraction of a millisecond at any level: GCC and clang compile without
/// optimisation (GCC's -Og takes half as long again, clang's -Og is -O1 and
/// four times as long). MSVC has no such level, and /O1 is its nearest.
/// Raising the proc-macro's own opt-level (cargo's OPT_LEVEL) raises this
/// too, for those who rebuild all day: see `opt_flag`.
pub const GNU_OPT: &str = "-O0";
pub const MSVC_OPT: &str = "/O1";

/// What a compiler needs to be, for the messages that say so.
pub const NEEDED: &str = "a C++20 compiler: GCC 12+, clang 14+, Apple clang 15+ or MSVC 19.30+";

// Copied and compared only by the tests: the build script matches.
#[cfg_attr(test, derive(Clone, Copy, PartialEq, Eq))]
pub enum Dialect {
    /// GCC and clang: `-std=c++20 -c SRC -o OBJ`.
    Gnu,
    /// cl.exe and clang-cl: `/std:c++20 /c SRC /FoOBJ`.
    Msvc,
}

/// A program and the arguments that come before ours (a wrapper's compiler).
pub struct Tool {
    pub program: String,
    pub args: Vec<String>,
    /// Whether the build moves on to the next compiler found should this one
    /// fail: set only on a compiler nobody chose that is first for its speed.
    pub gives_way: bool,
}

pub struct Toolchain {
    /// Compilers to try, in order: the first one found is used, and the
    /// next one found after it only where it gives way. More than one only
    /// when no variable chose it.
    pub compilers: Vec<Tool>,
    /// The variable that chose the compiler ("" for the platform default).
    pub compiler_var: String,
    pub dialect: Dialect,
    /// Our flags, then the user's.
    pub flags: Vec<String>,
    /// Whether the user's flags choose the language standard themselves.
    pub user_std: bool,
    pub archiver: Tool,
    /// Whether the archiver takes lib.exe's arguments rather than ar's.
    pub msvc_archiver: bool,
    /// File name of the static library, as rustc looks for it.
    pub lib_file: String,
    pub object_ext: String,
    /// The C++ runtime to link, if any.
    pub runtime: Option<String>,
}

/// `lookup(name)` gives a variable's value; `is_file(path)` says whether a
/// path names a file (so that a compiler path with spaces is not split).
pub fn choose(
    target: &str,
    host: &str,
    lookup: &mut dyn FnMut(&str) -> Option<String>,
    is_file: &dyn Fn(&str) -> bool,
) -> Toolchain {
    let msvc_target = has(target, "-msvc");
    let windows = has(target, "-windows");

    let mut compilers = Vec::new();
    let mut compiler_var = String::new();
    match target_var("CXX", target, host, lookup) {
        Some((name, value)) => {
            compilers.push(split_tool(&value, is_file));
            compiler_var = name;
        }
        None if msvc_target => compilers.push(plain("cl.exe")),
        None => {
            // On Linux clang++, where installed, goes first: it compiles the
            // core at -O0 in about half g++'s time, and it links the same
            // libstdc++. Elsewhere c++ is the system's own compiler. Being
            // first for speed alone, clang++ gives way to the next one found
            // should it fail (one too old beside a good g++): a user who
            // never chose it keeps a build that worked with c++.
            let clang_system = apple(target) || bsd_libcxx(target) || has(target, "android");
            let order: &[&str] = if clang_system {
                &["c++", "clang++", "g++"]
            } else if has(target, "-linux-") {
                &["clang++", "c++", "g++"]
            } else {
                &["c++", "g++", "clang++"]
            };
            for name in order {
                let mut tool = plain(name);
                tool.gives_way = *name == "clang++";
                compilers.push(tool);
            }
        }
    }
    let dialect = if msvc_like(&compilers[0]) {
        Dialect::Msvc
    } else {
        Dialect::Gnu
    };

    let ours: &[&str] = match dialect {
        // Windows code is position independent anyway, and clang rejects
        // -fPIC there.
        Dialect::Gnu if windows => &["-std=c++20", "-pipe"],
        Dialect::Gnu => &["-std=c++20", "-fPIC", "-pipe"],
        // The C runtime Rust links: static with +crt-static.
        Dialect::Msvc if crt_static(lookup) => &["/nologo", "/std:c++20", "/EHsc", "/utf-8", "/MT"],
        Dialect::Msvc => &["/nologo", "/std:c++20", "/EHsc", "/utf-8", "/MD"],
    };
    let mut flags = Vec::new();
    for flag in ours {
        flags.push(flag.to_string());
    }
    let level = lookup("OPT_LEVEL").unwrap_or_default();
    flags.push(opt_flag(&dialect, level.trim()).to_string());
    let mut user_std = false;
    let mut user_stdlib = None;
    if let Some((_, value)) = target_var("CXXFLAGS", target, host, lookup) {
        for flag in value.split_whitespace() {
            user_std |= flag.starts_with("-std=") || flag.starts_with("/std:");
            if let Some(lib) = flag.strip_prefix("-stdlib=lib") {
                user_stdlib = Some(lib.to_string());
            }
            flags.push(flag.to_string());
        }
    }

    let archiver = match target_var("AR", target, host, lookup) {
        Some((_, value)) => split_tool(&value, is_file),
        None if msvc_target => plain("lib.exe"),
        None => plain("ar"),
    };
    let msvc_archiver = is_named(&archiver.program, &["lib", "llvm-lib"]);
    let (lib_file, object_ext) = if msvc_target {
        ("vexor_core.lib", "obj")
    } else {
        ("libvexor_core.a", "o")
    };

    // The user's choice, then one that `-stdlib=` in their flags implies,
    // then the platform's own.
    let runtime = match lookup("VEXOR_CXX_STDLIB") {
        Some(value) => Some(value.trim().to_string()),
        None if user_stdlib.is_some() => user_stdlib,
        None if msvc_target => None,
        None if apple(target) || bsd_libcxx(target) || has(target, "-gnullvm") => {
            Some("c++".to_string())
        }
        None if has(target, "android") => Some("c++_shared".to_string()),
        None => Some("stdc++".to_string()),
    };
    let runtime = match runtime {
        Some(name) if name.is_empty() => None,
        other => other,
    };

    Toolchain {
        compilers,
        compiler_var,
        dialect,
        flags,
        user_std,
        archiver,
        msvc_archiver,
        lib_file: lib_file.to_string(),
        object_ext: object_ext.to_string(),
        runtime,
    }
}

/// The optimisation flag for cargo's OPT_LEVEL of the proc-macro ("0" in
/// cargo's dev and release profiles alike, which build proc-macros
/// unoptimised): as the Rust code is, so the core is.
pub fn opt_flag(dialect: &Dialect, level: &str) -> &'static str {
    match (dialect, level) {
        (Dialect::Gnu, "1") => "-O1",
        (Dialect::Gnu, "2") => "-O2",
        (Dialect::Gnu, "3") => "-O3",
        (Dialect::Gnu, "s") | (Dialect::Gnu, "z") => "-Os",
        (Dialect::Gnu, _) => GNU_OPT,
        (Dialect::Msvc, "2") | (Dialect::Msvc, "3") => "/O2",
        (Dialect::Msvc, _) => MSVC_OPT,
    }
}

impl Toolchain {
    /// The arguments after the compiler's own that compile `source`, with
    /// each of `prefix` included before it, to `object` with headers from
    /// `include`. Nothing but `object` need name the output directory, so
    /// that a compiler cache sees the same command in every one.
    pub fn compile_args(
        &self,
        include: &Path,
        prefix: &[std::path::PathBuf],
        source: &Path,
        object: &Path,
    ) -> Vec<OsString> {
        let mut args: Vec<OsString> = Vec::new();
        for flag in &self.flags {
            args.push(flag.into());
        }
        let (include_flag, force_flag, compile_flag, out_flag) = match self.dialect {
            Dialect::Gnu => ("-I", "-include", "-c", "-o"),
            Dialect::Msvc => ("/I", "/FI", "/c", "/Fo"),
        };
        let gnu = matches!(self.dialect, Dialect::Gnu);
        flag_with_path(&mut args, include_flag, include, true);
        for file in prefix {
            flag_with_path(&mut args, force_flag, file, !gnu);
        }
        args.push(compile_flag.into());
        args.push(source.into());
        flag_with_path(&mut args, out_flag, object, !gnu);
        args
    }

    /// The archiver's arguments that make `lib` from `objects`.
    pub fn archive_args(&self, lib: &Path, objects: &[std::path::PathBuf]) -> Vec<OsString> {
        let mut args: Vec<OsString> = Vec::new();
        if self.msvc_archiver {
            args.push("/nologo".into());
            let mut out = OsString::from("/OUT:");
            out.push(lib);
            args.push(out);
        } else {
            args.push("crs".into());
            args.push(lib.into());
        }
        for object in objects {
            args.push(object.into());
        }
        args
    }
}

/// Adds `flag` and `path`, as one argument where `joined`.
fn flag_with_path(args: &mut Vec<OsString>, flag: &str, path: &Path, joined: bool) {
    if joined {
        let mut arg = OsString::from(flag);
        arg.push(path);
        args.push(arg);
    } else {
        args.push(flag.into());
        args.push(path.into());
    }
}

/// The first of NAME_<target>, NAME_<target_with_underscores>,
/// HOST_NAME or TARGET_NAME, and NAME that is set and not blank: its name
/// and value.
#[allow(clippy::vec_init_then_push)]
pub fn target_var(
    name: &str,
    target: &str,
    host: &str,
    lookup: &mut dyn FnMut(&str) -> Option<String>,
) -> Option<(String, String)> {
    let kind = if target == host { "HOST" } else { "TARGET" };
    let mut underscored = String::new();
    for c in target.chars() {
        underscored.push(if c == '-' || c == '.' { '_' } else { c });
    }
    // A Vec filled by pushes, as elsewhere here: an array of Strings, or
    // vec!, is one more thing to compile.
    let mut names = Vec::new();
    names.push(joined(name, target));
    names.push(joined(name, &underscored));
    names.push(joined(kind, name));
    names.push(name.to_string());
    for var in &names {
        if let Some(value) = lookup(var) {
            if !value.trim().is_empty() {
                return Some((var.clone(), value));
            }
        }
    }
    None
}

/// `first_second`.
fn joined(first: &str, second: &str) -> String {
    let mut name = first.to_string();
    name.push('_');
    name += second;
    name
}

/// A command as a variable gives it: the whole value if it names a file,
/// else its first word, the rest being its leading arguments.
pub fn split_tool(value: &str, is_file: &dyn Fn(&str) -> bool) -> Tool {
    let value = value.trim();
    if is_file(value) {
        return plain(value);
    }
    let mut words = value.split_whitespace();
    let mut tool = plain(words.next().unwrap_or_default());
    for word in words {
        tool.args.push(word.to_string());
    }
    tool
}

/// A shell-like rendering of a tool, for messages.
pub fn describe(tool: &Tool) -> String {
    let mut text = tool.program.clone();
    for arg in &tool.args {
        text.push(' ');
        text.push_str(arg);
    }
    text
}

/// What to install, said for the target's platform.
pub fn install_hint(target: &str) -> &'static str {
    if has(target, "-msvc") {
        "install Visual Studio (or its Build Tools) with C++ and build from a Developer Command Prompt"
    } else if apple(target) {
        "install the Xcode command line tools (`xcode-select --install`)"
    } else if has(target, "-linux-") && !has(target, "android") {
        "install g++ or clang++ from your distribution (e.g. `apt install g++`, `dnf install gcc-c++`, `apk add g++`)"
    } else {
        "install GCC or clang with C++ support"
    }
}

fn crt_static(lookup: &mut dyn FnMut(&str) -> Option<String>) -> bool {
    let features = lookup("CARGO_CFG_TARGET_FEATURE").unwrap_or_default();
    for feature in features.split(',') {
        if feature == "crt-static" {
            return true;
        }
    }
    false
}

fn plain(program: &str) -> Tool {
    Tool {
        program: program.to_string(),
        args: Vec::new(),
        gives_way: false,
    }
}

/// Whether a compiler takes cl.exe's flags: cl or clang-cl, directly or
/// behind a wrapper.
fn msvc_like(tool: &Tool) -> bool {
    if is_named(&tool.program, &["cl", "clang-cl"]) {
        return true;
    }
    for arg in &tool.args {
        if is_named(arg, &["cl", "clang-cl"]) {
            return true;
        }
    }
    false
}

/// Whether a path's file name, without `.exe` and case aside, is one of
/// `names`.
fn is_named(path: &str, names: &[&str]) -> bool {
    let bytes = path.as_bytes();
    let mut start = bytes.len();
    while start > 0 && bytes[start - 1] != b'/' && bytes[start - 1] != b'\\' {
        start -= 1;
    }
    let file = &path[start..];
    let lower = file.to_ascii_lowercase();
    let stem = lower.strip_suffix(".exe").unwrap_or(&lower);
    for name in names {
        if stem == *name {
            return true;
        }
    }
    false
}

fn apple(target: &str) -> bool {
    has(target, "-apple-")
}

/// The BSDs whose system compiler is clang with libc++ (NetBSD and
/// DragonFly ship GCC and libstdc++).
fn bsd_libcxx(target: &str) -> bool {
    has(target, "-freebsd") || has(target, "-openbsd")
}

/// Whether `needle` occurs in `text`: a plain loop, far less code to compile
/// than the standard library's substring search.
pub fn has(text: &str, needle: &str) -> bool {
    let (text, needle) = (text.as_bytes(), needle.as_bytes());
    let mut at = 0;
    while at + needle.len() <= text.len() {
        if &text[at..at + needle.len()] == needle {
            return true;
        }
        at += 1;
    }
    false
}
