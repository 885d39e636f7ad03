#[derive(Debug, Error)]
enum E {
    #[error("a")]
    A(#[source] Option<Inner>, Backtrace),
    #[error("b")]
    B {
        #[backtrace]
        trace: Option<Backtrace>,
    },
    #[error("c")]
    C {
        #[backtrace]
        source: Option<Inner>,
    },
}
