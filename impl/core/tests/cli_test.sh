#!/usr/bin/env bash
# Tests of the vexor-expand tool, one case per invocation:
#   cli_test.sh CASE VEXOR_EXPAND FIXTURES_DIR
# VEXOR_AUTOUPDATE=1 rewrites the expected output of the `expand` case.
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

case $case_name in
  expand)
    # Items in modules, functions and impl blocks are found; macro bodies,
    # other derives and other names ending in Error are not.
    cd "$fixtures"
    run expand_items.rs
    expect_status 0
    [ -s "$work/err" ] && { cat "$work/err" >&2; fail "unexpected messages"; }
    if [ "${VEXOR_AUTOUPDATE:-}" = 1 ]; then cp "$work/out" expand_items.expected; fi
    diff -u expand_items.expected "$work/out" || fail "output differs from expand_items.expected"
    run --quiet expand_items.rs
    expect_status 0
    [ "$(cat "$work/out")" = "items: 5, errors: 0" ] || fail "quiet: $(cat "$work/out")"
    run --quiet --all-items expand_items.rs
    [ "$(cat "$work/out")" = "items: 7, errors: 0" ] || fail "all items: $(cat "$work/out")"
    ;;
  parse_error)
    # A bad item is reported and the next one is still expanded.
    cd "$fixtures"
    run parse_error.rs
    expect_status 1
    expect_error parse_error.rs 2:[0-9]+ "."
    [ "$(grep -c ': error: ' "$work/err")" -eq 1 ] || fail "one error expected"
    grep -q '^// Good, line 5$' "$work/out" || fail "the good item was not expanded"
    grep -q 'Error for Good {}' "$work/out" || fail "no impl for Good"
    run --quiet parse_error.rs
    expect_status 1
    [ "$(cat "$work/out")" = "items: 2, errors: 1" ] || fail "quiet: $(cat "$work/out")"
    ;;
  lex_error)
    printf '#[derive(Error)]\nstruct S;\nfn f() {\n    let s = ( ];\n}\n' >"$work/bad.rs"
    cd "$work"
    run bad.rs
    expect_status 1
    expect_error bad.rs 4:15 "."
    [ -s "$work/out" ] && fail "output despite the lex error"
    run --quiet bad.rs
    expect_status 1
    [ "$(cat "$work/out")" = "items: 0, errors: 1" ] || fail "quiet: $(cat "$work/out")"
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
    # Without rustfmt on PATH the plain text is printed.
    PATH=/nonexistent run --rustfmt expand_items.rs
    expect_status 0
    diff -u expand_items.expected "$work/out" || fail "--rustfmt without rustfmt changed the output"
    if ! printf 'fn f(){}\n' | rustfmt --edition 2021 >/dev/null 2>&1; then
      echo "rustfmt is not usable here; the formatted case is skipped"
      exit 0
    fi
    run --rustfmt expand_items.rs
    expect_status 0
    grep -q '^    fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {$' \
      "$work/out" || { cat "$work/out" >&2; fail "not formatted by rustfmt"; }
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
    run /nonexistent/x.rs
    expect_status 1
    grep -q '^/nonexistent/x.rs: error: ' "$work/err" || fail "no read error"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
