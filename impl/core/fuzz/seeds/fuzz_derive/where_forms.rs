#[derive(Error, Debug)]
#[error("{0}")]
pub struct W<T, 'a, 'b>(T, &'a (), &'b ())
where
    'a: 'b + 'static,
    T: ?Sized + for<'c> Tr<'c, Out = &'c str> + (Send) + ~const Drop,
    Vec<T>: Clone,
    <T as Iterator>::Item: Copy,
    [T; 2]:;
