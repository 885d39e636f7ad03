//! Telling what is wrong when the core does not compile: whether the
//! compiler compiles C++20 at all, and the messages that say so.

use crate::compile::{command, finish, start};
use crate::platform::{self, has, Tool, Toolchain};
use crate::{io_message, shown};
use std::fs;
use std::path::Path;
use std::process::Stdio;

/// Lines of compiler output a failure message quotes.
const QUOTED_LINES: usize = 12;

/// What the compiler prints for --version, if it exits successfully.
pub fn compiler_version(compiler: &Tool) -> String {
    match command(compiler, &[])
        .arg("--version")
        .stdin(Stdio::null())
        .output()
    {
        Ok(out) if out.status.success() => String::from_utf8_lossy(&out.stdout).into_owned(),
        _ => String::new(),
    }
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
pub fn probe_cxx20(
    toolchain: &Toolchain,
    compiler: &Tool,
    version: &str,
    obj_dir: &Path,
    target: &str,
) -> Result<(), String> {
    let source = obj_dir.join("probe.cpp");
    let object = obj_dir.join("probe").with_extension(&toolchain.object_ext);
    // No exit from here: the caller still holds job tokens.
    if let Err(e) = fs::write(source.as_path(), PROBE_CXX.as_bytes()) {
        return Err(io_message(&e, &source));
    }
    let args = toolchain.compile_args(obj_dir, &[], &source, &object);
    let mut cmd = command(compiler, &args);
    let error = match finish(start(&mut cmd), Some(&object)) {
        Ok(()) => return Ok(()),
        Err(error) => error,
    };
    let mut lines = error.lines();
    let command_line = lines.next().unwrap_or_default();
    let output = error.get(command_line.len() + 1..).unwrap_or_default();
    let mut message = "`".to_string();
    message += &platform::describe(compiler);
    message += "`";
    message += &chosen_by(toolchain);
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
pub fn quote_lines(text: &str, log: &Path) -> String {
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
        let _ = fs::write(log, text.as_bytes());
        quoted += "  | ... ";
        quoted += &shown(&(count - QUOTED_LINES));
        quoted += " more lines, all in ";
        quoted += &shown(&log.display());
        quoted += "\n";
    }
    quoted
}

pub fn chosen_by(toolchain: &Toolchain) -> String {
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
pub fn needs_line(target: &str) -> String {
    let hint = platform::install_hint(target);
    let mut line = "vexor needs ".to_string();
    line += platform::NEEDED;
    line += ".\n";
    // Capitalised.
    line += &hint[..1].to_ascii_uppercase();
    line += &hint[1..];
    line += ", or set CXX to one (CXXFLAGS adds flags after ours).\n";
    line
}
