// Bounds are inferred for type parameters named directly or inside generic
// arguments, not behind references: these need a bound written by hand.
#[derive(Debug, vexor::Error)]
#[error("shown {0}")]
pub struct Borrowed<'a, T>(&'a T);

#[derive(Debug, vexor::Error)]
#[error("caused")]
pub struct StaticSource<T: 'static> {
    #[source]
    cause: &'static T,
}

fn main() {}
