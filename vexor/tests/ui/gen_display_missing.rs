// A placeholder needs the trait its spec names: Display for `{x}`, Debug for
// `{x:?}`, LowerHex for `{x:x}`.
pub struct NoTraits;

#[derive(Debug, vexor::Error)]
#[error("shown {value}")]
pub struct NotDisplay {
    value: (),
}

#[derive(vexor::Error)]
#[error("debugged {0:?}")]
pub struct NotDebug(NoTraits);

impl std::fmt::Debug for NotDebug {
    fn fmt(&self, formatter: &mut std::fmt::Formatter) -> std::fmt::Result {
        formatter.write_str("NotDebug")
    }
}

#[derive(Debug, vexor::Error)]
pub enum Variants {
    #[error("hex {code:x}")]
    Hex { code: &'static str },
}

fn main() {}
