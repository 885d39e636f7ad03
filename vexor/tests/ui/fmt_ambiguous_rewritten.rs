// An index placeholder beside an explicit positional argument in a tuple
// type is reported over the whole argument as written, `.0` and `.field`
// shorthand included, from either side of a macro.

#[derive(Debug, vexor::Error)]
pub enum Variant {
    #[error("{0}", .0 + 1)]
    Tuple(u32),
}

#[derive(Debug, vexor::Error)]
#[error("{1} of {}", .1.0 * 2)]
pub struct Nested(u8, (u8, u8));

macro_rules! message_tokens {
    ($name:ident: $($message:tt)*) => {
        #[derive(Debug, vexor::Error)]
        #[error($($message)*)]
        pub struct $name(u8);
    };
}

message_tokens!(FromCaller: "{0:?}", .0.count_ones());

fn main() {}
