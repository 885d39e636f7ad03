#[derive(Error, Debug)]
#[error("{a} {b:?} {0}", a = if self.1 { 1 } else { 2 }, b = match self.0 { 0 => 'x', _ => 'y' }, |x: u8| -> u8 { x + 1 })]
pub struct Scanned(u8, bool);
