#![allow(dead_code)]

// The fallback impls name a lifetime of their own: the type's lifetime of
// the same name gives only the real error.
#[derive(Debug, vexor::Error)]
#[error(transparent)]
pub struct Borrowed<'workaround, '_workaround>(&'workaround str, &'_workaround str);

fn describe(e: &Borrowed) -> String {
    let _: &dyn std::error::Error = e;
    e.to_string()
}

fn main() {}
