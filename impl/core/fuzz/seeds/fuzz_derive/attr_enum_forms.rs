#[derive(Error, Debug)]
#[error(fmt = <Self as Formatter<'static>>::format::<u8>)]
enum Forms<T> {
    #[error(transparent)]
    Wrapped(#[from] Inner),
    #[error{ fmt = ::my::formatter }]
    Custom { #[source] cause: T },
    #[error("plain",)]
    Plain,
    #[error("{}", .0x1f)]
    Hex(u8),
}
