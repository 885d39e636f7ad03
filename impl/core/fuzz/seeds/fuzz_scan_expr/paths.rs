f::<A, B>(x), <T as Trait>::f(y), ::std::mem::take(&mut z), x as HashMap<K, V>, m!(a, b), vec![1, 2], Point { x: 1, y: 2 }, #[cfg(x)] a, Self::NEW, r#match
