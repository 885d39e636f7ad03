/// An error with docs.
///
/// It has "quotes" and \backslashes\.
/** Block doc with /* nested */ comment */
#[derive(Error, Debug)]
#[error("doc")]
// a plain comment
pub(crate) struct Documented {
    /// The field doc.
    #[doc = "explicit"]
    pub(in crate::a) field: u8,
}
