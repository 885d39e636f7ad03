#[derive(Error, Debug)]
#[error("{0} {1:?}")]
pub struct Types<'a, F: Fn(&'a str) -> Result<(), ()>, I: Iterator<Item = u8> + ?Sized>(
    pub &'a mut dyn for<'b> Fn(&'b u8) -> &'b u8,
    pub (fn(u8, ...) -> !, *const [u8], *mut (), [Option<Box<F>>; 3 + 1]),
    pub <I as Iterator>::Item,
    pub impl Copy,
    pub PhantomData<(F, I)>,
    pub Foo<'static, { N + 1 }, -1, "s", true, Item: Clone, K = 3>,
);
