#[derive(Error, Debug)]
pub enum Error<T, U: fmt::Debug = ()> where T: fmt::Display {
    #[error("first {0}")]
    First(T),
    #[error("second {0:?} then {1}")]
    Second(U, #[source] Box<Error<T, U>>),
    #[error(transparent)]
    Other(#[from] Box<dyn std::error::Error + Send + Sync>),
}
