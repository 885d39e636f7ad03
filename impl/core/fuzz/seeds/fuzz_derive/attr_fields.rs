#[derive(Error, Debug)]
#[error("fields")]
struct Fields {
    #[from(Other)]
    #[from = "x"]
    #[from]
    #[backtrace]
    inner: Inner,
    #[source]
    #[serde(skip)]
    other: Other,
}
