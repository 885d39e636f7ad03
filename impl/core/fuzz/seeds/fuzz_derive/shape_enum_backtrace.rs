#[derive(Debug, Error)]
enum E {
    #[error("by type")]
    ByType {
        #[source]
        cause: Inner,
        backtrace: Backtrace,
    },
    #[error("both")]
    Both {
        #[source]
        #[backtrace]
        cause: Inner,
    },
    #[error("explicit")]
    Explicit {
        #[source]
        cause: Inner,
        #[backtrace]
        trace: Backtrace,
    },
    #[error("none")]
    Nothing,
}
