#[derive(Error, Debug)]
#[error("{x}", x = <Vec<u8> as Default>::default().len() + [1, 2][0] - (3 as usize) * Self::K.0)]
struct Exprs { v: [u8; 2] }
