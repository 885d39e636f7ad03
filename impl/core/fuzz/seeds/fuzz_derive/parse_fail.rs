#[derive(Error)]
pub struct Broken<T where { a: , }
