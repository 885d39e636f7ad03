a; b, a => b, if c, x.fn, let x: u8 = 1, x as, x.f::g(), |x| -> u8 x, a . . b, <T as>::f
