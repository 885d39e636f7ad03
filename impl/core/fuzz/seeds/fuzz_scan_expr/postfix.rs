a..=b, a.., ..b, x.0.1, x.method::<T>()?, a += 1, a <<= 2, &raw const x, &raw mut y, &raw, -1, !flag, 'label: loop { }, return, yield x, break, continue 'a, a != b, a < b, c > d, _ = f()
