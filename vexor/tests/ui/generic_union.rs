#![allow(dead_code)]

use std::fmt;

#[derive(vexor::Error)]
pub union U<'a, T: Copy>
where
    T: Clone,
{
    by_ref: &'a T,
    by_value: T,
}

impl<T: Copy> fmt::Debug for U<'_, T> {
    fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
        formatter.write_str("U")
    }
}

// The fallback impls keep their generics and where clause.
fn describe<'a, T: Copy>(u: &U<'a, T>) -> String {
    let _: &dyn std::error::Error = u;
    u.to_string()
}

fn main() {}
