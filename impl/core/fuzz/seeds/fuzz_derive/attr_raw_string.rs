#[derive(Error, Debug)]
#[error[r#"raw "{}" {0}"#, if .0 { .1 } else { -.2 },]]
struct Raw(bool, u8, i8);
