#[derive(Error, Debug)]
#[error("{self} {self:?} {ptr:p} {n:>8} {n:08b} {f:e} {f:E} {n:o} {n:X} {{escaped}} {_}")]
pub struct Fmts { ptr: *const u8, n: u32, f: f64 }
