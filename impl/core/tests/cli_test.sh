#!/usr/bin/env bash
# Tests of the vexor-expand tool, one case per invocation:
#   cli_test.sh CASE VEXOR_EXPAND FIXTURES_DIR
# VEXOR_AUTOUPDATE=1 rewrites the expected output of the `expand` and
# `rejected` cases.
set -uo pipefail
case_name=$1
tool=$2
fixtures=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# run ARGS...: sets $status, and $work/out, $work/err.
run() {
  "$tool" "$@" >"$work/out" 2>"$work/err"
  status=$?
}

expect_status() {
  [ "$status" -eq "$1" ] || { cat "$work/err" >&2; fail "exit status $status, expected $1"; }
}

# expect_error FILE LINE:COLUMN MESSAGE-PATTERN
expect_error() {
  grep -Eq "^$1:$2: error: $3" "$work/err" || { cat "$work/err" >&2; fail "no '$1:$2: error: $3'"; }
}

# expect_same EXPECTED-FILE ACTUAL-FILE: equal, or rewritten under
# VEXOR_AUTOUPDATE=1.
expect_same() {
  if [ "${VEXOR_AUTOUPDATE:-}" = 1 ]; then cp "$2" "$1"; fi
  diff -u "$1" "$2" || fail "output differs from $1"
}

# expect_summary LINE: the --check summary on stdout.
expect_summary() {
  [ "$(cat "$work/out")" = "$1" ] || fail "summary '$(cat "$work/out")', expected '$1'"
}

case $case_name in
  expand)
    # Items in modules, functions and impl blocks are found; macro bodies,
    # attribute arguments, other derives and other names ending in Error are
    # not. The union is
    # rejected: its message comes as rustc gives it and the run fails, while
    # its expansion (the compile error and the fallback impls) is shown.
    cd "$fixtures"
    run expand_items.rs
    expect_status 1
    expect_same expand_items.expected "$work/out"
    diff -u - "$work/err" <<'EOF' || fail "not the union's message alone"
expand_items.rs:32:26: error: union as errors are not supported
   |
32 |         #[derive(Error)] union U { a: u8 }
   |                          ^^^^^^^^^^^^^^^^^
EOF
    run --check expand_items.rs
    expect_status 1
    expect_summary "files: 1, items: 6, rejected: 1, parse errors: 0"
    run --check --all-items expand_items.rs
    expect_summary "files: 1, items: 8, rejected: 1, parse errors: 0"
    ;;
  rejected)
    # Every rejected type of a file is reported, helper attributes that a
    # cfg_attr gives included, whether or not expansions are printed.
    cd "$fixtures"
    run --check rejected.rs
    expect_status 1
    expect_summary "files: 1, items: 4, rejected: 3, parse errors: 0"
    expect_same rejected.stderr "$work/err"
    run rejected.rs
    expect_status 1
    diff -u rejected.stderr "$work/err" || fail "expanding reports other messages than --check"
    grep -q '^// rejected.rs:25: Fine$' "$work/out" || fail "the accepted type was not expanded"
    ;;
  rustc_positions)
    # Where rustc puts the derive's messages in the compile-fail cases (their
    # .stderr snapshots), the tool puts them too: same line, column and text
    # for the first error of every case whose first error is the derive's.
    ui=$fixtures/../../../../vexor/tests/ui
    [ -d "$ui" ] || { echo "no compile-fail cases here; skipped"; exit 0; }
    compared=0
    for stderr in "$ui"/*.stderr; do
      case_rs=${stderr%.stderr}.rs
      [ -f "$case_rs" ] || continue
      expected=$(awk '/^error/ { m = $0 } / --> / { sub(/^[^:]*:/, "", $2); print $2 ": " m; exit }' \
        "$stderr")
      # The compiler's own errors (coded ones, and those its format string
      # checks give) and lints are not the derive's.
      case $expected in *"error["* | *"invalid format string"* | *"unknown format trait"*) continue ;; esac
      grep -q '^note: the lint level is defined here' "$stderr" && continue
      run --check "$case_rs"
      actual=$(grep -m1 ': error: ' "$work/err" | sed "s|^$case_rs:||")
      [ "$actual" = "$expected" ] || fail "$(basename "$case_rs"): '$actual', rustc: '$expected'"
      compared=$((compared + 1))
    done
    [ "$compared" -ge 5 ] || fail "only $compared cases compared"
    echo "$compared cases agree with rustc"
    ;;
  parse_error)
    # A bad item is reported and the next one is still expanded.
    cd "$fixtures"
    run parse_error.rs
    expect_status 1
    expect_error parse_error.rs 2:[0-9]+ "."
    [ "$(grep -c ': error: ' "$work/err")" -eq 1 ] || fail "one error expected"
    grep -q '^// parse_error.rs:5: Good$' "$work/out" || fail "the good item was not expanded"
    grep -q 'Error for Good {}' "$work/out" || fail "no impl for Good"
    run --check parse_error.rs
    expect_status 1
    expect_summary "files: 1, items: 2, rejected: 0, parse errors: 1"
    ;;
  lex_error)
    printf '#[derive(Error)]\nstruct S;\nfn f() {\n    let s = ( ];\n}\n' >"$work/bad.rs"
    cd "$work"
    run bad.rs
    expect_status 1
    expect_error bad.rs 4:15 "."
    [ -s "$work/out" ] && fail "output despite the lex error"
    run --check bad.rs
    expect_status 1
    expect_summary "files: 1, items: 0, rejected: 0, parse errors: 1"
    ;;
  paths)
    # Directories are searched recursively for .rs files, read in sorted
    # order; files named on the command line are read whatever their name.
    mkdir -p "$work/tree/b/deep" "$work/tree/a"
    item() { printf '#[derive(Error)]\n#[error("x")]\nstruct %s;\n' "$1"; }
    item InB >"$work/tree/b/m.rs"
    item InDeep >"$work/tree/b/deep/z.rs"
    item InA >"$work/tree/a/y.rs"
    item Top >"$work/tree/top.rs"
    item NotRust >"$work/tree/notes.txt"
    item Named >"$work/named.txt"
    printf '#[derive(Error)]\nstruct Bad<;\n' >"$work/tree/a/bad.rs"
    cd "$work"
    run tree named.txt
    expect_status 1
    grep '^// ' "$work/out" >"$work/headers"
    diff -u - "$work/headers" <<'EOF' || fail "files not in sorted order"
// tree/a/y.rs:3: InA
// tree/b/deep/z.rs:3: InDeep
// tree/b/m.rs:3: InB
// tree/top.rs:3: Top
// named.txt:3: Named
EOF
    expect_error tree/a/bad.rs 2:[0-9]+ "."
    run --check tree
    expect_status 1
    expect_summary "files: 5, items: 5, rejected: 0, parse errors: 1"
    run --check tree/b tree/top.rs
    expect_status 0
    expect_summary "files: 3, items: 3, rejected: 0, parse errors: 0"
    [ -s "$work/err" ] && fail "messages for a clean tree"
    run --check tree/missing.rs tree/top.rs
    expect_status 1
    expect_summary "files: 1, items: 1, rejected: 0, parse errors: 0"
    grep -q '^tree/missing.rs: error: cannot read the file: ' "$work/err" || fail "no read error"
    ;;
  cfg_attr)
    # Derives and helper attributes inside cfg_attr, and variants under
    # #[cfg]: by default every option is set, so not(...) never holds.
    cd "$fixtures"
    run cfg_attr.rs
    expect_status 0
    grep '^// ' "$work/out" >"$work/headers"
    printf '// cfg_attr.rs:%s\n' '4: Load' '11: Io' '23: WinOnly' | diff -u - "$work/headers" ||
      fail "default configuration: other types"
    grep -q 'Some (self . cause . as_dyn_error ())' "$work/out" || fail "source from cfg_attr lost"
    grep -q '"io: {__display0}"' "$work/out" || fail "message from cfg_attr lost"
    grep -q 'From < std :: io :: Error > for Io' "$work/out" || fail "from in cfg_attr lost"
    grep -q 'NoStd' "$work/out" && fail "a variant under a false cfg was kept"
    # Under --cfg exactly the given options are set.
    run --cfg test cfg_attr.rs
    expect_status 0
    grep '^// ' "$work/out" >"$work/headers"
    printf '// cfg_attr.rs:%s\n' '11: Io' '27: CoreOnly' | diff -u - "$work/headers" ||
      fail "--cfg test: other types"
    grep -q 'Io :: NoStd {}' "$work/out" || fail "the variant for this configuration is missing"
    grep -q 'From <' "$work/out" && fail "from of another configuration"
    run --cfg 'feature="std"' --cfg=windows --check cfg_attr.rs
    expect_summary "files: 1, items: 3, rejected: 0, parse errors: 0"
    ;;
  deep_nesting)
    # 100,000 levels, in types (the parser's depth) and in groups (the
    # lexer's): a clear error, no crash.
    cd "$work"
    {
      printf '#[derive(Error)]\nstruct S(\n'
      for _ in $(seq 10000); do printf 'Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<'; done
      printf 'u8'
      head -c 100000 /dev/zero | tr '\0' '>'
      printf ');\n'
    } >types.rs
    run types.rs
    expect_status 1
    expect_error types.rs "[0-9]+:[0-9]+" "this item nests too deeply for #\[derive\(Error\)\]"
    {
      printf '#[derive(Error)]\nstruct S(u8);\nconst X: () = '
      head -c 100000 /dev/zero | tr '\0' '('
      head -c 100000 /dev/zero | tr '\0' ')'
      printf ';\n'
    } >groups.rs
    run groups.rs
    expect_status 1
    expect_error groups.rs "3:[0-9]+" "this item nests too deeply for #\[derive\(Error\)\]"
    ;;
  rustfmt)
    cd "$fixtures"
    # Without rustfmt on PATH the plain text is printed, and the tool says so.
    PATH=/nonexistent run --rustfmt expand_items.rs
    expect_status 1
    diff -u expand_items.expected "$work/out" || fail "--rustfmt without rustfmt changed the output"
    grep -q '^vexor-expand: warning: rustfmt was not found on PATH; the output is not formatted$' \
      "$work/err" || { cat "$work/err" >&2; fail "no word that rustfmt is missing"; }
    # A rustfmt that fails is named too, and what it printed is not used.
    mkdir "$work/bin"
    printf '#!/bin/sh\nwhile read -r _; do :; done\necho half\nexit 3\n' >"$work/bin/rustfmt"
    chmod +x "$work/bin/rustfmt"
    PATH=$work/bin run --rustfmt expand_items.rs
    diff -u expand_items.expected "$work/out" || fail "the failed rustfmt's output was used"
    grep -q 'warning: rustfmt failed (exit status 3); the output is not formatted$' "$work/err" ||
      fail "no word that rustfmt failed"
    if ! printf 'fn f(){}\n' | rustfmt --edition 2021 >/dev/null 2>&1; then
      echo "rustfmt is not usable here; the formatted case is skipped"
      exit 0
    fi
    run --rustfmt expand_items.rs
    expect_status 1
    grep -q '^    fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {$' \
      "$work/out" || { cat "$work/out" >&2; fail "not formatted by rustfmt"; }
    grep -q 'warning' "$work/err" && fail "a warning although rustfmt ran"
    ;;
  no_provide)
    # Expanding as for a compiler without generic member access: the
    # backtrace is still captured, but no provide method is written.
    printf '#[derive(Error)]\n#[error("x")]\nstruct S { #[from] source: E, backtrace: Backtrace }\n' \
      >"$work/bt.rs"
    cd "$work"
    run bt.rs
    expect_status 0
    grep -q 'fn provide' "$work/out" || fail "no provide by default"
    run --no-provide bt.rs
    expect_status 0
    grep -q 'provide' "$work/out" && fail "provide despite --no-provide"
    grep -q 'Backtrace :: capture' "$work/out" || fail "no capture without provide"
    ;;
  usage)
    run
    expect_status 2
    run --bogus x.rs
    expect_status 2
    for bad in '--cfg' '--cfg=a-b' '--cfg ='; do
      # shellcheck disable=SC2086
      run $bad x.rs
      expect_status 2
    done
    run /nonexistent/x.rs
    expect_status 1
    grep -q '^/nonexistent/x.rs: error: ' "$work/err" || fail "no read error"
    # --help names every option the tool takes.
    run --help
    expect_status 0
    for opt in --check --all-items --cfg --no-provide --rustfmt --help --version; do
      grep -q -- "^  .*$opt" "$work/out" || fail "--help does not document $opt"
    done
    run --version
    expect_status 0
    grep -Eq '^vexor-expand [0-9]+\.[0-9]+\.[0-9]+' "$work/out" || fail "version: $(cat "$work/out")"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
