//! The build script's choice of compiler, flags, archiver and C++ runtime,
//! for targets this machine cannot build for.

#[allow(dead_code)]
#[path = "../build/platform.rs"]
mod platform;

use platform::{choose, Dialect, Toolchain};
use std::path::{Path, PathBuf};

fn toolchain(target: &str, host: &str, vars: &[(&str, &str)]) -> Toolchain {
    let mut lookup = |name: &str| {
        vars.iter()
            .find(|(var, _)| *var == name)
            .map(|(_, value)| value.to_string())
    };
    let is_file = |path: &str| path == "C:\\Program Files\\LLVM\\bin\\clang-cl.exe";
    choose(target, host, &mut lookup, &is_file)
}

/// Variables as (name, value).
type Vars<'a> = &'a [(&'a str, &'a str)];

/// One target's defaults: compilers in the order tried, dialect, archiver,
/// runtime, library file.
type Defaults<'a> = (
    &'a str,
    &'a [&'a str],
    Dialect,
    &'a str,
    Option<&'a str>,
    &'a str,
);

fn programs(tc: &Toolchain) -> Vec<String> {
    tc.compilers.iter().map(platform::describe).collect()
}

#[test]
fn platform_defaults() {
    let table: &[Defaults] = &[
        (
            "x86_64-unknown-linux-gnu",
            &["clang++", "c++", "g++"],
            Dialect::Gnu,
            "ar",
            Some("stdc++"),
            "libvexor_core.a",
        ),
        (
            "aarch64-unknown-linux-gnu",
            &["clang++", "c++", "g++"],
            Dialect::Gnu,
            "ar",
            Some("stdc++"),
            "libvexor_core.a",
        ),
        (
            "x86_64-unknown-linux-musl",
            &["clang++", "c++", "g++"],
            Dialect::Gnu,
            "ar",
            Some("stdc++"),
            "libvexor_core.a",
        ),
        (
            "x86_64-apple-darwin",
            &["c++", "clang++", "g++"],
            Dialect::Gnu,
            "ar",
            Some("c++"),
            "libvexor_core.a",
        ),
        (
            "aarch64-apple-darwin",
            &["c++", "clang++", "g++"],
            Dialect::Gnu,
            "ar",
            Some("c++"),
            "libvexor_core.a",
        ),
        (
            "x86_64-pc-windows-msvc",
            &["cl.exe"],
            Dialect::Msvc,
            "lib.exe",
            None,
            "vexor_core.lib",
        ),
        (
            "aarch64-pc-windows-msvc",
            &["cl.exe"],
            Dialect::Msvc,
            "lib.exe",
            None,
            "vexor_core.lib",
        ),
        (
            "x86_64-pc-windows-gnu",
            &["c++", "g++", "clang++"],
            Dialect::Gnu,
            "ar",
            Some("stdc++"),
            "libvexor_core.a",
        ),
        (
            "x86_64-pc-windows-gnullvm",
            &["c++", "g++", "clang++"],
            Dialect::Gnu,
            "ar",
            Some("c++"),
            "libvexor_core.a",
        ),
        (
            "x86_64-unknown-freebsd",
            &["c++", "clang++", "g++"],
            Dialect::Gnu,
            "ar",
            Some("c++"),
            "libvexor_core.a",
        ),
        (
            "x86_64-unknown-openbsd",
            &["c++", "clang++", "g++"],
            Dialect::Gnu,
            "ar",
            Some("c++"),
            "libvexor_core.a",
        ),
        (
            "x86_64-unknown-netbsd",
            &["c++", "g++", "clang++"],
            Dialect::Gnu,
            "ar",
            Some("stdc++"),
            "libvexor_core.a",
        ),
        (
            "aarch64-linux-android",
            &["c++", "clang++", "g++"],
            Dialect::Gnu,
            "ar",
            Some("c++_shared"),
            "libvexor_core.a",
        ),
        (
            "armv7-linux-androideabi",
            &["c++", "clang++", "g++"],
            Dialect::Gnu,
            "ar",
            Some("c++_shared"),
            "libvexor_core.a",
        ),
    ];
    for &(target, compilers, dialect, archiver, runtime, lib_file) in table {
        let tc = toolchain(target, target, &[]);
        assert_eq!(programs(&tc), compilers, "{target}");
        assert_eq!(tc.compiler_var, "", "{target}");
        assert!(tc.dialect == dialect, "{target}");
        assert_eq!(tc.archiver.program, archiver, "{target}");
        assert_eq!(tc.msvc_archiver, archiver == "lib.exe", "{target}");
        assert_eq!(tc.runtime.as_deref(), runtime, "{target}");
        assert_eq!(tc.lib_file, lib_file, "{target}");
        assert_eq!(
            tc.object_ext,
            if dialect == Dialect::Msvc { "obj" } else { "o" },
            "{target}"
        );
    }
}

#[test]
fn flags_per_dialect() {
    let flags = |target: &str, vars: &[(&str, &str)]| toolchain(target, target, vars).flags;
    assert_eq!(
        flags("x86_64-unknown-linux-gnu", &[]),
        ["-std=c++20", "-fPIC", "-pipe", platform::GNU_OPT]
    );
    assert_eq!(
        flags("aarch64-apple-darwin", &[]),
        ["-std=c++20", "-fPIC", "-pipe", platform::GNU_OPT]
    );
    // No -fPIC for Windows, where clang rejects it.
    assert_eq!(
        flags("x86_64-pc-windows-gnu", &[]),
        ["-std=c++20", "-pipe", platform::GNU_OPT]
    );
    let msvc = [
        "/nologo",
        "/std:c++20",
        "/EHsc",
        "/utf-8",
        "/MD",
        platform::MSVC_OPT,
    ];
    assert_eq!(flags("x86_64-pc-windows-msvc", &[]), msvc);
    // The C runtime follows Rust's: static with +crt-static.
    let features = [("CARGO_CFG_TARGET_FEATURE", "fxsr,crt-static,sse")];
    let static_crt = flags("x86_64-pc-windows-msvc", &features);
    assert_eq!(static_crt[4], "/MT");
    // The user's flags come after ours, so they win.
    let user = flags("x86_64-unknown-linux-gnu", &[("CXXFLAGS", " -O2  -g ")]);
    assert_eq!(user[user.len() - 2..], ["-O2", "-g"]);
    let user = flags("x86_64-pc-windows-msvc", &[("CXXFLAGS", "/O2")]);
    assert_eq!(user.last().unwrap(), "/O2");
}

#[test]
fn the_core_is_optimised_as_the_proc_macro_is() {
    // OPT_LEVEL, the flag on Linux, the flag with MSVC
    let table: &[(Option<&str>, &str, &str)] = &[
        (None, platform::GNU_OPT, platform::MSVC_OPT),
        (Some("0"), "-O0", "/O1"),
        (Some("1"), "-O1", "/O1"),
        (Some("2"), "-O2", "/O2"),
        (Some("3"), "-O3", "/O2"),
        (Some("s"), "-Os", "/O1"),
        (Some("z"), "-Os", "/O1"),
    ];
    for &(level, gnu, msvc) in table {
        let mut vars = vec![("CXXFLAGS", "-g")];
        if let Some(level) = level {
            vars.push(("OPT_LEVEL", level));
        }
        let linux = toolchain(
            "x86_64-unknown-linux-gnu",
            "x86_64-unknown-linux-gnu",
            &vars,
        );
        // Ours, so before the user's flags.
        assert_eq!(
            linux.flags[linux.flags.len() - 2..],
            [gnu, "-g"],
            "{level:?}"
        );
        vars[0].1 = "";
        let windows = toolchain("x86_64-pc-windows-msvc", "x86_64-pc-windows-msvc", &vars);
        assert_eq!(windows.flags.last().unwrap(), msvc, "{level:?}");
    }
    assert_eq!(platform::GNU_OPT, "-O0");
}

#[test]
fn only_a_compiler_nobody_chose_gives_way() {
    // target, variables, the compilers that give way
    let table: &[(&str, Vars, &[&str])] = &[
        ("x86_64-unknown-linux-gnu", &[], &["clang++"]),
        ("x86_64-unknown-linux-gnu", &[("CXX", "clang++")], &[]),
        (
            "x86_64-unknown-linux-gnu",
            &[("CXX", "ccache clang++")],
            &[],
        ),
        ("aarch64-apple-darwin", &[], &["clang++"]),
        ("x86_64-pc-windows-msvc", &[], &[]),
    ];
    for &(target, vars, giving) in table {
        let tc = toolchain(target, target, vars);
        let mut names = Vec::new();
        for tool in &tc.compilers {
            if tool.gives_way {
                names.push(tool.program.as_str());
            }
        }
        assert_eq!(names, giving, "{target} {vars:?}");
        assert!(!tc.archiver.gives_way, "{target}");
    }
}

#[test]
fn command_lines_per_dialect() {
    let (inc, src, obj) = (Path::new("inc"), Path::new("a.cpp"), Path::new("a.o"));
    let gnu = toolchain(
        "x86_64-unknown-linux-gnu",
        "x86_64-unknown-linux-gnu",
        &[("CXXFLAGS", "-g")],
    );
    let prefix = [PathBuf::from("b.cpp"), PathBuf::from("c.cpp")];
    let args = gnu.compile_args(inc, &prefix, src, obj);
    assert_eq!(
        args,
        [
            "-std=c++20",
            "-fPIC",
            "-pipe",
            platform::GNU_OPT,
            "-g",
            "-Iinc",
            "-include",
            "b.cpp",
            "-include",
            "c.cpp",
            "-c",
            "a.cpp",
            "-o",
            "a.o"
        ]
    );
    let msvc = toolchain("x86_64-pc-windows-msvc", "x86_64-pc-windows-msvc", &[]);
    let args = msvc.compile_args(inc, &prefix[..1], src, Path::new("a.obj"));
    assert_eq!(
        args[args.len() - 5..],
        ["/Iinc", "/FIb.cpp", "/c", "a.cpp", "/Foa.obj"]
    );

    let objects = [PathBuf::from("a.o"), PathBuf::from("b.o")];
    assert_eq!(
        gnu.archive_args(Path::new("libx.a"), &objects),
        ["crs", "libx.a", "a.o", "b.o"]
    );
    assert_eq!(
        msvc.archive_args(Path::new("x.lib"), &objects),
        ["/nologo", "/OUT:x.lib", "a.o", "b.o"]
    );
}

#[test]
fn compiler_variables_in_order() {
    let t = "aarch64-unknown-linux-gnu";
    let all = [
        ("CXX_aarch64-unknown-linux-gnu", "dash"),
        ("CXX_aarch64_unknown_linux_gnu", "underscore"),
        ("HOST_CXX", "host"),
        ("TARGET_CXX", "target"),
        ("CXX", "plain"),
    ];
    // Each variable wins over every one after it.
    let native: &[(usize, &str)] = &[(0, "dash"), (1, "underscore"), (2, "host"), (4, "plain")];
    for &(from, expected) in native {
        let tc = toolchain(t, t, &all[from..]);
        assert_eq!(programs(&tc), [expected], "from {}", all[from].0);
        assert_eq!(tc.compiler_var, all[from].0);
    }
    // Cross-compiling reads TARGET_CXX, not HOST_CXX.
    let cross = toolchain(t, "x86_64-unknown-linux-gnu", &all[2..]);
    assert_eq!(programs(&cross), ["target"]);
    // A blank value counts as unset.
    let blank = toolchain(
        t,
        t,
        &[("CXX_aarch64-unknown-linux-gnu", " "), ("CXX", "plain")],
    );
    assert_eq!(programs(&blank), ["plain"]);
    // The same order for the flags and the archiver.
    let tc = toolchain(
        t,
        t,
        &[
            ("CXXFLAGS_aarch64_unknown_linux_gnu", "-O1"),
            ("CXXFLAGS", "-O3"),
            ("HOST_AR", "llvm-ar"),
            ("AR", "ar2"),
        ],
    );
    assert_eq!(tc.flags.last().unwrap(), "-O1");
    assert_eq!(tc.archiver.program, "llvm-ar");
}

#[test]
fn wrapped_compilers_and_their_dialect() {
    let linux = "x86_64-unknown-linux-gnu";
    let msvc = "x86_64-pc-windows-msvc";
    // target, CXX, program, its leading arguments, dialect
    let table: &[(&str, &str, &str, &[&str], Dialect)] = &[
        (linux, "ccache c++", "ccache", &["c++"], Dialect::Gnu),
        (
            linux,
            "env CCACHE_DISABLE=1 clang++ -fcolor-diagnostics",
            "env",
            &["CCACHE_DISABLE=1", "clang++", "-fcolor-diagnostics"],
            Dialect::Gnu,
        ),
        (msvc, "sccache cl", "sccache", &["cl"], Dialect::Msvc),
        (msvc, "clang-cl.exe", "clang-cl.exe", &[], Dialect::Msvc),
        (
            msvc,
            "C:\\Program Files\\LLVM\\bin\\clang-cl.exe",
            "C:\\Program Files\\LLVM\\bin\\clang-cl.exe",
            &[],
            Dialect::Msvc,
        ),
        (
            msvc,
            "C:\\VS\\bin\\CL.EXE",
            "C:\\VS\\bin\\CL.EXE",
            &[],
            Dialect::Msvc,
        ),
        // clang++ on an MSVC target takes GNU flags.
        (msvc, "clang++", "clang++", &[], Dialect::Gnu),
        (
            linux,
            "/opt/cl-tools/g++",
            "/opt/cl-tools/g++",
            &[],
            Dialect::Gnu,
        ),
    ];
    for &(target, cxx, program, args, dialect) in table {
        let tc = toolchain(target, target, &[("CXX", cxx)]);
        assert_eq!(tc.compilers.len(), 1, "{cxx}");
        assert_eq!(tc.compilers[0].program, program, "{cxx}");
        assert_eq!(tc.compilers[0].args, args, "{cxx}");
        assert!(tc.dialect == dialect, "{cxx}");
    }
    // lib.exe's arguments follow the archiver's name, not the target.
    let llvm_lib = toolchain(msvc, msvc, &[("AR", "llvm-lib")]);
    assert!(llvm_lib.msvc_archiver);
    let llvm_ar = toolchain(msvc, msvc, &[("AR", "llvm-ar")]);
    assert!(!llvm_ar.msvc_archiver);
}

#[test]
fn runtime_overrides() {
    // target, variables, runtime linked
    let table: &[(&str, Vars, Option<&str>)] = &[
        (
            "x86_64-unknown-linux-gnu",
            &[("VEXOR_CXX_STDLIB", "c++")],
            Some("c++"),
        ),
        (
            "x86_64-apple-darwin",
            &[("VEXOR_CXX_STDLIB", "stdc++")],
            Some("stdc++"),
        ),
        (
            "x86_64-pc-windows-msvc",
            &[("VEXOR_CXX_STDLIB", "c++")],
            Some("c++"),
        ),
        // Empty: link none (a runtime the user links some other way).
        (
            "x86_64-unknown-linux-gnu",
            &[("VEXOR_CXX_STDLIB", "")],
            None,
        ),
        // -stdlib= in the user's flags implies the runtime...
        (
            "x86_64-unknown-linux-gnu",
            &[("CXXFLAGS", "-stdlib=libc++")],
            Some("c++"),
        ),
        (
            "x86_64-unknown-freebsd",
            &[("CXXFLAGS", "-O1 -stdlib=libstdc++")],
            Some("stdc++"),
        ),
        // ...and VEXOR_CXX_STDLIB still wins over it.
        (
            "x86_64-unknown-linux-gnu",
            &[
                ("CXXFLAGS", "-stdlib=libc++"),
                ("VEXOR_CXX_STDLIB", "c++_static"),
            ],
            Some("c++_static"),
        ),
    ];
    for &(target, vars, runtime) in table {
        let tc = toolchain(target, target, vars);
        assert_eq!(tc.runtime.as_deref(), runtime, "{target} {vars:?}");
    }
}

#[test]
fn standard_chosen_by_user_flags_is_noticed() {
    let linux = "x86_64-unknown-linux-gnu";
    assert!(!toolchain(linux, linux, &[("CXXFLAGS", "-O2")]).user_std);
    assert!(toolchain(linux, linux, &[("CXXFLAGS", "-O2 -std=c++17")]).user_std);
    let msvc = "x86_64-pc-windows-msvc";
    assert!(toolchain(msvc, msvc, &[("CXXFLAGS", "/std:c++17")]).user_std);
}
