#[test]
fn ui() {
    // `ui` is a link to ../ui: trybuild matches the paths cargo reports,
    // which have no `..` in them, against the pattern joined to this
    // package's directory, so the cases must appear to lie inside it.
    trybuild::TestCases::new().compile_fail("ui/*.rs");
}
