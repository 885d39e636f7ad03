//! The derive compiles on every item shape and yields error types.

use std::error::Error;
use std::fmt::Debug;

#[derive(Debug, vexor::Error)]
#[error("unit")]
pub struct Unit;

#[derive(Debug, vexor::Error)]
#[error("code {code}")]
pub struct Named {
    code: i32,
}

#[derive(Debug, vexor::Error)]
#[error("tuple {0}")]
pub struct Tuple(String);

#[derive(Debug, vexor::Error)]
pub enum Kind {
    #[error("first")]
    First,
    #[error("second {0}")]
    Second(u8),
}

#[derive(Debug, vexor::Error)]
#[error("generic {items:?}")]
pub struct Generic<'a, T: Debug, const N: usize>
where
    T: Clone,
{
    items: &'a [T; N],
}

#[derive(Debug, vexor::Error)]
#[error("raw {type}")]
pub struct r#Raw {
    r#type: u8,
}

fn source_is_none(error: &dyn Error) -> bool {
    error.source().is_none()
}

#[test]
fn derived_types_are_errors() {
    let items = [1u8, 2];
    let errors: [&dyn Error; 7] = [
        &Unit,
        &Named { code: 1 },
        &Tuple(String::new()),
        &Kind::First,
        &Kind::Second(2),
        &Generic { items: &items },
        &r#Raw { r#type: 0 },
    ];
    for error in errors {
        assert!(source_is_none(error), "{error:?}");
    }
}
