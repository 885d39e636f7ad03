#[derive(Debug, Error)]
#[error("{r#type}")]
struct r#E {
    r#type: u8,
    #[source]
    r#fn: Inner,
}
