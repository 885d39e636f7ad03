//! The build script, compiled and run as cargo runs it, on small trees of
//! C++ sources: with the system compiler, with fake compilers (shell
//! scripts) that are missing, fail or are no compiler, and with a jobserver
//! of free tokens.
#![cfg(target_os = "linux")]

#[allow(dead_code)]
#[path = "../build/jobs.rs"]
mod jobs;

use std::fs;
use std::os::unix::fs::PermissionsExt;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};

/// Sources that need C++20 (std::span, a concept), one of them with a
/// compile-time check that each is compiled.
const GOOD: &[(&str, &str)] = &[
    ("a.cpp", "#include <span>\nint vx_a(std::span<const int> s) { return s.empty() ? 0 : s[0]; }\n"),
    ("sub/b.cpp", "template <class T> concept Small = sizeof(T) < 8;\nstatic_assert(Small<char>);\nint vx_b() { return 2; }\n"),
    ("c.cpp", "int vx_c() { return 3; }\n"),
    ("d.cpp", "int vx_d() { return 4; }\n"),
    ("e.cpp", "int vx_e() { return 5; }\n"),
];

/// The units the core is always split into (build/plan.rs): GOOD has more
/// sources, so each unit includes others before its own.
const UNITS: usize = 2;

/// Two files that compile alone but clash in one unit, which they share:
/// the three larger files fill the other units.
const CLASH: &[(&str, &str)] = &[
    (
        "a.cpp",
        "static int helper() { return 1; }\nint vx_a() { return helper(); }\n",
    ),
    (
        "b.cpp",
        "static int helper() { return 2; }\nint vx_b() { return helper(); }\n",
    ),
    (
        "c.cpp",
        "int vx_c(int x) { int y = x * 3 + 1; int z = y * y - x; return z + y * x - 7 * x * x; }\n",
    ),
    (
        "d.cpp",
        "int vx_d(int x) { int y = x * 5 + 2; int z = y * y - x; return z + y * x - 9 * x * x; }\n",
    ),
    (
        "e.cpp",
        "int vx_e(int x) { int y = x * 7 + 3; int z = y * y - x; return z + y * x - 5 * x * x; }\n",
    ),
];

/// A source that does not compile at all.
const BROKEN: &[(&str, &str)] = &[
    ("a.cpp", "int vx_a() { return 1; }\n"),
    ("b.cpp", "int vx_b() { return vexor_undeclared_name; }\n"),
];

/// Variables as (name, value).
type Vars<'a> = &'a [(&'a str, &'a str)];

struct Run {
    ok: bool,
    stdout: String,
    stderr: String,
    out_dir: PathBuf,
}

impl Run {
    fn units(&self) -> usize {
        let mut n = 0;
        for entry in fs::read_dir(self.out_dir.join("core-obj")).unwrap() {
            let name = entry.unwrap().file_name().into_string().unwrap();
            if name.starts_with("core-") && name.ends_with(".o") {
                n += 1;
            }
        }
        n
    }
}

struct Setup {
    root: PathBuf,
    script: PathBuf,
}

impl Setup {
    fn new(name: &str) -> Setup {
        let root = Path::new(env!("CARGO_TARGET_TMPDIR")).join(name);
        let _ = fs::remove_dir_all(&root);
        fs::create_dir_all(&root).unwrap();
        let script = root.join("build-script");
        let rustc = std::env::var("RUSTC").unwrap_or_else(|_| "rustc".to_string());
        let build_rs = Path::new(env!("CARGO_MANIFEST_DIR")).join("build.rs");
        let status = Command::new(rustc)
            .args(["--edition=2021", "--crate-name=build_script_build"])
            .arg(&build_rs)
            .arg("-o")
            .arg(&script)
            .status()
            .unwrap();
        assert!(status.success(), "build.rs did not compile");
        Setup { root, script }
    }

    /// A crate directory holding `files` under core/src.
    fn tree(&self, name: &str, files: &[(&str, &str)]) -> PathBuf {
        let dir = self.root.join(name);
        for (path, text) in files {
            let path = dir.join("core").join("src").join(path);
            fs::create_dir_all(path.parent().unwrap()).unwrap();
            fs::write(path, text).unwrap();
        }
        dir
    }

    /// An executable shell script at `path` in a directory of its own.
    fn fake(&self, path: &str, body: &str) -> PathBuf {
        let path = self.root.join(path);
        fs::create_dir_all(path.parent().unwrap()).unwrap();
        fs::write(&path, format!("#!/bin/sh\n{body}\n")).unwrap();
        fs::set_permissions(&path, fs::Permissions::from_mode(0o755)).unwrap();
        path
    }

    /// Runs the build script on `crate_dir` as cargo would, with only the
    /// variables given (PATH=/usr/bin:/bin unless given).
    fn run(&self, crate_dir: &Path, vars: &[(&str, &str)]) -> Run {
        self.run_via(Command::new(&self.script), crate_dir, vars)
    }

    /// `run` with the output directory `out` under `crate_dir`.
    fn run_in(&self, crate_dir: &Path, out: &str, vars: &[(&str, &str)]) -> Run {
        self.run_at(Command::new(&self.script), crate_dir, out, vars)
    }

    fn run_via(&self, cmd: Command, crate_dir: &Path, vars: &[(&str, &str)]) -> Run {
        self.run_at(cmd, crate_dir, "out", vars)
    }

    fn run_at(&self, mut cmd: Command, crate_dir: &Path, out: &str, vars: &[(&str, &str)]) -> Run {
        let out_dir = crate_dir.join(out);
        let _ = fs::remove_dir_all(&out_dir);
        fs::create_dir_all(&out_dir).unwrap();
        let target = format!("{}-unknown-linux-gnu", std::env::consts::ARCH);
        cmd.env_clear()
            .env("PATH", "/usr/bin:/bin")
            .env("CARGO_MANIFEST_DIR", crate_dir)
            .env("OUT_DIR", &out_dir)
            .env("TARGET", &target)
            .env("HOST", &target)
            .env("NUM_JOBS", "1");
        for (name, value) in vars {
            cmd.env(name, value);
        }
        let Output {
            status,
            stdout,
            stderr,
        } = cmd.output().unwrap();
        Run {
            ok: status.success(),
            stdout: String::from_utf8_lossy(&stdout).into_owned(),
            stderr: String::from_utf8_lossy(&stderr).into_owned(),
            out_dir,
        }
    }
}

/// A failure is one message: nothing on stdout (so no directive noise in
/// cargo's report), a handful of lines on stderr, and the advice at its end.
fn assert_one_message(run: &Run, case: &str) {
    assert!(!run.ok, "{case}: succeeded\n{}", run.stdout);
    assert_eq!(run.stdout, "", "{case}: printed directives");
    let lines = run.stderr.lines().count();
    assert!(lines <= 20, "{case}: {lines} lines:\n{}", run.stderr);
    assert!(run.stderr.starts_with("error: "), "{case}:\n{}", run.stderr);
    for advice in ["GCC 12+, clang 14+", "or set CXX to one"] {
        assert!(run.stderr.contains(advice), "{case}:\n{}", run.stderr);
    }
}

#[test]
fn compilers_that_cannot_build_give_one_message() {
    let setup = Setup::new("broken-compilers");
    let good = setup.tree("good", GOOD);
    let failing = setup.fake(
        "bin/failing-cxx",
        "echo 'fake-cxx: internal trouble' >&2\nexit 3",
    );
    let silent = setup.fake("bin/silent-cxx", "exit 0");
    let failing = failing.to_str().unwrap();
    let silent = silent.to_str().unwrap();
    // Stands for a compiler too old for C++20: its last -std wins.
    let old = setup.fake("bin/old-cxx", "exec /usr/bin/c++ \"$@\" -std=c++17");
    let old = old.to_str().unwrap();
    let empty_path = setup.root.join("empty-bin");
    fs::create_dir_all(&empty_path).unwrap();
    let empty_path = empty_path.to_str().unwrap();

    // case, variables, what the message says
    let table: &[(&str, Vars, &[&str])] = &[
        (
            "missing CXX",
            &[("CXX", "/nonexistent/c++")],
            &["the C++ compiler `/nonexistent/c++` (from CXX) was not found"],
        ),
        (
            "missing wrapper",
            &[("CXX", "vexor-no-such-wrapper c++")],
            &["`vexor-no-such-wrapper` (from CXX) was not found"],
        ),
        (
            "no compiler on PATH",
            &[("PATH", empty_path)],
            &["no C++ compiler found: tried `clang++`, `c++`, `g++`, none is on PATH"],
        ),
        (
            "per-target variable",
            &[("HOST_CXX", "/nonexistent/g++"), ("CXX", "c++")],
            &["`/nonexistent/g++` (from HOST_CXX) was not found"],
        ),
        (
            "failing compiler",
            &[("CXX", failing)],
            &[
                "(from CXX) could not compile a small C++20 test file",
                "fake-cxx: internal trouble",
                "exit status: 3",
            ],
        ),
        (
            "not a compiler",
            &[("CXX", silent)],
            &["is not a C++ compiler: it compiled a test file without writing an object file"],
        ),
        (
            "C++17 in CXXFLAGS",
            &[("CXXFLAGS", "-std=c++17")],
            &[
                "`c++` does not compile C++20",
                "CXXFLAGS sets the language standard itself",
                "version: ",
            ],
        ),
        (
            "compiler without C++20",
            &[("CXX", old), ("NUM_JOBS", "4")],
            &["old-cxx` (from CXX) does not compile C++20", "command: "],
        ),
    ];
    for &(case, vars, says) in table {
        let run = setup.run(&good, vars);
        assert_one_message(&run, case);
        for text in says {
            assert!(
                run.stderr.contains(text),
                "{case}: no {text:?} in\n{}",
                run.stderr
            );
        }
        // Said once, not once per unit or per file.
        let first = run.stderr.lines().next().unwrap();
        assert_eq!(
            run.stderr.matches(first).count(),
            1,
            "{case}:\n{}",
            run.stderr
        );
    }
    // The failing compiler's own words appear once though every unit failed.
    let run = setup.run(&good, &[("CXX", failing), ("NUM_JOBS", "4")]);
    assert_eq!(
        run.stderr.matches("internal trouble").count(),
        1,
        "{}",
        run.stderr
    );
}

#[test]
fn builds_with_default_fallback_and_wrapped_compilers() {
    let setup = Setup::new("working-compilers");
    let good = setup.tree("good", GOOD);
    let log = setup.root.join("used.log");
    let log = log.to_str().unwrap();
    // A PATH with g++ and ar but no c++.
    setup.fake(
        "gnu-only/g++",
        &format!(
            "[ \"$1\" = --version ] || echo g++ >> '{log}'\n\
             PATH=/usr/bin:/bin exec /usr/bin/g++ \"$@\""
        ),
    );
    setup.fake("gnu-only/ar", "exec /usr/bin/ar \"$@\"");
    let gnu_only = setup.root.join("gnu-only");
    // A PATH whose clang++, tried first, is too old for C++20, beside c++.
    setup.fake(
        "old-clang/clang++",
        &format!("echo clang++ >> '{log}'\nPATH=/usr/bin:/bin exec /usr/bin/c++ \"$@\" -std=c++17"),
    );
    setup.fake(
        "old-clang/c++",
        &format!("echo c++ >> '{log}'\nPATH=/usr/bin:/bin exec /usr/bin/c++ \"$@\""),
    );
    setup.fake("old-clang/ar", "exec /usr/bin/ar \"$@\"");
    let old_clang = setup.root.join("old-clang");

    // case, variables
    let table: &[(&str, Vars)] = &[
        ("platform default", &[]),
        (
            "g++ when clang++ and c++ are missing",
            &[("PATH", gnu_only.to_str().unwrap())],
        ),
        (
            "c++ when clang++ fails",
            &[("PATH", old_clang.to_str().unwrap()), ("NUM_JOBS", "4")],
        ),
        ("wrapped compiler", &[("CXX", "env c++")]),
        (
            "wrapper with arguments",
            &[("CXX", "env CCACHE_DISABLE=1 c++ -w")],
        ),
        (
            "per-target compiler",
            &[("HOST_CXX", "c++"), ("CXX", "/nonexistent")],
        ),
    ];
    for &(case, vars) in table {
        let run = setup.run(&good, vars);
        assert!(run.ok, "{case}:\n{}", run.stderr);
        assert!(run.out_dir.join("libvexor_core.a").is_file(), "{case}");
        for line in [
            "cargo:rustc-link-lib=static=vexor_core",
            "cargo:rustc-link-lib=stdc++",
            "cargo:rerun-if-env-changed=HOST_CXX",
            "cargo:rerun-if-env-changed=VEXOR_CXX_STDLIB",
        ] {
            assert!(
                run.stdout.lines().any(|l| l == line),
                "{case}: no {line}\n{}",
                run.stdout
            );
        }
    }
    // The fake g++ compiled every unit, one at a time; the old clang++
    // failed every one (all at a time), after which c++ compiled them.
    let mut expected = String::new();
    for name in ["g++\n", "clang++\n", "c++\n"] {
        expected += &name.repeat(UNITS);
    }
    assert_eq!(fs::read_to_string(log).unwrap(), expected);

    let run = setup.run(&good, &[("VEXOR_CXX_STDLIB", "")]);
    assert!(
        run.ok && !run.stdout.contains("rustc-link-lib=stdc++"),
        "{}",
        run.stdout
    );
}

#[test]
fn a_good_compiler_runs_only_to_compile_unoptimised() {
    let setup = Setup::new("optimisation-level");
    let good = setup.tree("good", GOOD);
    // Whatever family it says it is, when asked: nothing asks it on a build
    // that works, and every compile is at -O0 (the user's CXXFLAGS follow).
    for &(case, version) in &[
        ("gcc", "c++ (Debian 12.2.0-14) 12.2.0"),
        ("clang", "Debian clang version 14.0.6"),
    ] {
        let log = setup.root.join(format!("{case}.log"));
        let log = log.to_str().unwrap();
        let fake = setup.fake(
            &format!("bin/{case}"),
            &format!(
                "echo \"$@\" >> '{log}'\n\
                 if [ \"$1\" = --version ]; then echo '{version}'; exit 0; fi\n\
                 exec /usr/bin/c++ \"$@\""
            ),
        );
        let run = setup.run(
            &good,
            &[("CXX", fake.to_str().unwrap()), ("CXXFLAGS", "-g0")],
        );
        assert!(run.ok, "{case}:\n{}", run.stderr);
        let used = fs::read_to_string(log).unwrap();
        assert!(!used.is_empty(), "{case}: the compiler was not run");
        for line in used.lines() {
            let words: Vec<&str> = line.split(' ').collect();
            let level = words.iter().position(|w| *w == "-O0");
            let user = words.iter().position(|w| *w == "-g0");
            assert!(level.is_some() && level < user, "{case}: {line}");
        }
    }
}

#[test]
fn the_cfgs_follow_the_rustc_version_and_the_provide_probe() {
    let setup = Setup::new("rustc-cfgs");
    let good = setup.tree("good", GOOD);
    let all = [
        "vexor_backtrace",
        "vexor_core_error",
        "vexor_diagnostic",
        "vexor_provide",
    ];
    let (none, backtrace, core_error, current) = (&all[..0], &all[..1], &all[..2], &all[..3]);
    // what `rustc -V` prints, the provide probe ("" without the feature
    // `provide`, so not asked), the cfgs set, whether check-cfg is declared
    let table: &[(&str, &str, &[&str], bool)] = &[
        ("rustc 1.63.0 (4b91a6ea7 2022-08-08)", "", none, false),
        ("rustc 1.64.0", "", none, false),
        ("rustc 1.65.0", "", backtrace, false),
        ("rustc 1.80.1", "", backtrace, true),
        ("rustc 1.81.0", "", core_error, true),
        ("rustc 1.84.1 (e71f9a9a9 2025-01-27)", "", core_error, true),
        ("rustc 1.85.0", "", current, true),
        ("rustc 1.97.0-nightly (e50aa6fba)", "passes", &all, true),
        ("rustc 1.95.0", "fails", current, true),
        // A compiler that does not say is taken to be a current one.
        ("rustc 2.0", "", current, true),
        ("", "", current, true),
    ];
    for (i, &(version, probe, set, check_cfg)) in table.iter().enumerate() {
        let log = setup.root.join(format!("probe-{i}.log"));
        let status = if probe == "fails" { 1 } else { 0 };
        let rustc = setup.fake(
            &format!("bin/rustc-{i}"),
            &format!(
                "if [ \"$1\" = -V ]; then echo '{version}'; exit 0; fi\n\
                 echo \"$@\" >> '{}'\nexit {status}",
                log.display()
            ),
        );
        let mut vars = vec![("RUSTC", rustc.to_str().unwrap())];
        if !probe.is_empty() {
            vars.push(("CARGO_FEATURE_PROVIDE", "1"));
        }
        let case = format!("{version:?}, probe {probe:?}");
        let run = setup.run(&good, &vars);
        assert!(run.ok, "{case}:\n{}", run.stderr);
        for cfg in all {
            let line = format!("cargo:rustc-cfg={cfg}");
            assert_eq!(
                run.stdout.lines().any(|l| l == line),
                set.contains(&cfg),
                "{case}: {cfg}\n{}",
                run.stdout
            );
        }
        let declared = format!("cargo:rustc-check-cfg=cfg({})", all.join(", "));
        assert_eq!(
            run.stdout.lines().any(|l| l == declared),
            check_cfg,
            "{case}\n{}",
            run.stdout
        );
        // The probe is a crate of its own, compiled for the target, and
        // only with the feature.
        let probed = fs::read_to_string(&log).unwrap_or_default();
        assert_eq!(
            probed.lines().count(),
            usize::from(!probe.is_empty()),
            "{case}"
        );
        if !probe.is_empty() {
            assert!(probed.contains("--crate-type=lib"), "{case}: {probed}");
            assert!(probed.contains("--target"), "{case}: {probed}");
        }
    }
}

#[test]
fn a_clang_that_gives_way_says_why() {
    let setup = Setup::new("giving-way");
    let good = setup.tree("good", GOOD);
    let broken = "echo 'clang++: error: unable to execute ld.lld: fake trouble' >&2\n\
                  echo 'second line' >&2\nexit 1";
    setup.fake("broken-clang/clang++", broken);
    setup.fake(
        "broken-clang/c++",
        "PATH=/usr/bin:/bin exec /usr/bin/c++ \"$@\"",
    );
    setup.fake("broken-clang/ar", "exec /usr/bin/ar \"$@\"");
    let path = setup.root.join("broken-clang");
    let path = path.to_str().unwrap();

    let run = setup.run(&good, &[("PATH", path)]);
    assert!(run.ok, "{}", run.stderr);
    let warnings: Vec<&str> = run
        .stdout
        .lines()
        .filter(|l| l.starts_with("cargo:warning="))
        .collect();
    assert_eq!(
        warnings,
        [
            "cargo:warning=vexor core: `clang++` exited with exit status: 1, so `c++` \
             compiles the core instead (set CXX to choose)",
            "cargo:warning=  | clang++: error: unable to execute ld.lld: fake trouble",
            "cargo:warning=  | second line",
        ],
        "{}",
        run.stdout
    );

    // Chosen, it does not give way: the build stops with its words.
    let run = setup.run(&good, &[("PATH", path), ("CXX", "clang++")]);
    assert_one_message(&run, "chosen clang++");
    assert!(run.stderr.contains("fake trouble"), "{}", run.stderr);
}

#[test]
fn a_unit_that_fails_is_retried_file_by_file_only_for_a_sound_compiler() {
    let setup = Setup::new("retries");
    let clash = setup.tree("clash", CLASH);
    let run = setup.run(&clash, &[]);
    assert!(run.ok, "{}", run.stderr);
    assert_eq!(run.units(), UNITS - 1, "the clashing unit has no object");
    assert!(
        run.stdout.contains("cargo:warning=vexor core: files clash"),
        "{}",
        run.stdout
    );
    assert!(run.out_dir.join("core-obj/a.cpp.o").is_file());

    let broken = setup.tree("broken", BROKEN);
    let run = setup.run(&broken, &[("CXX", "c++")]);
    assert_one_message(&run, "broken source");
    assert!(
        run.stderr
            .contains("the vexor C++ core does not compile with `c++`"),
        "{}",
        run.stderr
    );
    assert!(
        run.stderr.contains("vexor_undeclared_name"),
        "{}",
        run.stderr
    );
}

/// A fifo jobserver holding `tokens` free tokens, and a handle that keeps
/// it open.
fn fifo_jobserver(setup: &Setup, tokens: usize) -> (String, fs::File) {
    let path = setup.root.join("jobserver");
    let status = Command::new("mkfifo").arg(&path).status().unwrap();
    assert!(status.success());
    let mut handle = fs::OpenOptions::new()
        .read(true)
        .write(true)
        .open(&path)
        .unwrap();
    std::io::Write::write_all(&mut handle, &b"+".repeat(tokens)).unwrap();
    (
        format!("-j --jobserver-auth=fifo:{}", path.display()),
        handle,
    )
}

/// Tokens free in the jobserver now (taken and given back).
fn free_tokens(makeflags: &str) -> usize {
    jobs::acquire(makeflags, 64).unwrap().count()
}

#[test]
fn units_and_their_commands_are_the_same_whatever_the_jobs() {
    let setup = Setup::new("jobserver");
    let good = setup.tree("good", GOOD);
    let (makeflags, _handle) = fifo_jobserver(&setup, 2);
    // Logs where it runs and its arguments, the object by file name only;
    // with VX_LOCK set, also any compile that overlaps another.
    let fake = setup.fake(
        "bin/logging-cxx",
        "line=$(pwd); object=\n\
         for a; do [ -n \"$object\" ] && a=$(basename \"$a\"); object=; \
         [ \"$a\" = -o ] && object=1; line=\"$line $a\"; done\n\
         echo \"$line\" >> \"$VX_LOG\"\n\
         if [ -n \"$VX_LOCK\" ]; then mkdir \"$VX_LOCK\" || echo overlap >> \"$VX_LOG\"; sleep 0.2; fi\n\
         /usr/bin/c++ \"$@\"; status=$?\n\
         [ -z \"$VX_LOCK\" ] || rmdir \"$VX_LOCK\"\nexit $status",
    );
    let fake = fake.to_str().unwrap();
    let lock = setup.root.join("lock");
    let lock = lock.to_str().unwrap();
    // One log per run below.
    let logs: Vec<String> = (0..10)
        .map(|i| format!("{}/commands-{i}.log", setup.root.display()))
        .collect();

    // Its own token and the two free ones, not NUM_JOBS.
    let vars = [
        ("CARGO_MAKEFLAGS", makeflags.as_str()),
        ("NUM_JOBS", "8"),
        ("CXX", fake),
        ("VX_LOG", logs[0].as_str()),
    ];
    let run = setup.run(&good, &vars);
    assert!(run.ok, "{}", run.stderr);
    assert_eq!(run.units(), UNITS);
    assert_eq!(free_tokens(&makeflags), 2);
    // Given back on failure too.
    let run = setup.run(&good, &[vars[0], ("CXX", "false")]);
    assert!(!run.ok);
    assert_eq!(free_tokens(&makeflags), 2);

    // More free tokens, another output directory: the same units.
    let mut more = fs::OpenOptions::new()
        .write(true)
        .open(setup.root.join("jobserver"))
        .unwrap();
    std::io::Write::write_all(&mut more, b"+++").unwrap();
    let run = setup.run_in(
        &good,
        "other-out",
        &[vars[0], vars[1], vars[2], ("VX_LOG", &logs[1])],
    );
    assert!(run.ok, "{}", run.stderr);
    assert_eq!(run.units(), UNITS);
    assert_eq!(free_tokens(&makeflags), 5);

    // The inherited-descriptor form, as cargo passes its pipe.
    let mut sh = Command::new("/bin/sh");
    sh.arg("-c")
        .arg("exec 3<>\"$0\" && exec \"$1\"")
        .arg(setup.root.join("jobserver"))
        .arg(&setup.script);
    let fds = [
        (
            "CARGO_MAKEFLAGS",
            "-j --jobserver-fds=3,3 --jobserver-auth=3,3",
        ),
        ("CXX", fake),
        ("VX_LOG", logs[2].as_str()),
    ];
    let run = setup.run_via(sh, &good, &fds);
    assert!(run.ok, "{}", run.stderr);
    assert_eq!(run.units(), UNITS);
    assert_eq!(free_tokens(&makeflags), 5);

    // No usable jobserver: NUM_JOBS says how many run at once, and where
    // that is one, no two compiles overlap.
    // makeflags, NUM_JOBS, at most one at a time
    let fallbacks: &[(&str, &str, bool)] = &[
        ("", "2", false),
        ("", "16", false),
        ("", "", true),
        ("", "1", true),
        ("-j --jobserver-auth=0,1", "3", false),
        ("-j --jobserver-auth=97,98", "2", false),
        ("-j --jobserver-auth=fifo:/nonexistent", "1", true),
    ];
    for (i, &(flags, num_jobs, one)) in fallbacks.iter().enumerate() {
        let mut vars = vec![
            ("CARGO_MAKEFLAGS", flags),
            ("NUM_JOBS", num_jobs),
            ("CXX", fake),
            ("VX_LOG", logs[3 + i].as_str()),
        ];
        if one {
            vars.push(("VX_LOCK", lock));
        }
        let run = setup.run_in(&good, &format!("out-{i}"), &vars);
        assert!(run.ok, "{flags}: {}", run.stderr);
        assert_eq!(run.units(), UNITS, "{flags:?} NUM_JOBS={num_jobs:?}");
    }

    // Every run ran the same commands in the crate's directory, whatever
    // the jobs and the output directory: what a compiler cache needs.
    let commands = |log: &String| {
        let mut lines: Vec<String> = fs::read_to_string(log)
            .unwrap()
            .lines()
            .map(String::from)
            .collect();
        lines.sort();
        lines
    };
    let first = commands(&logs[0]);
    assert_eq!(first.len(), UNITS, "{first:?}");
    assert!(
        first.iter().any(|line| line.contains(" -include ")),
        "{first:?}"
    );
    for line in &first {
        assert!(line.starts_with(good.to_str().unwrap()), "{line}");
        assert!(!line.contains("out"), "{line}");
    }
    for log in &logs[1..] {
        assert_eq!(commands(log), first, "{log}");
    }
}

#[test]
fn jobserver_auth_is_read_as_make_writes_it() {
    // MAKEFLAGS, the auth it names
    let table: &[(&str, Option<&str>)] = &[
        ("-j --jobserver-fds=6,7 --jobserver-auth=6,7", Some("6,7")),
        (
            "-j4 --jobserver-auth=fifo:/tmp/GMfifo1",
            Some("fifo:/tmp/GMfifo1"),
        ),
        ("--jobserver-fds=3,4 -j", Some("3,4")),
        // The last one wins, as in make.
        (
            "--jobserver-auth=3,4 --jobserver-auth=fifo:/x",
            Some("fifo:/x"),
        ),
        ("-j8", None),
        ("", None),
    ];
    for &(makeflags, auth) in table {
        assert_eq!(jobs::auth(makeflags), auth, "{makeflags}");
    }
}
