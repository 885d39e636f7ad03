#[derive(Error, Debug)]
#[error("{type} {r#fn} {0}", r#fn = 1)]
pub struct r#Raw {
    r#type: String,
    #[source]
    r#source: Box<dyn std::error::Error>,
}
