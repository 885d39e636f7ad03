// Mistakes in an error type that a `macro_rules!` macro writes are reported
// at the tokens the user wrote, on either side of the macro.

macro_rules! define_error {
    ($(#[$meta:meta])* $name:ident { $($(#[$field_meta:meta])* $field:ident: $ty:ty),* }) => {
        #[derive(Debug, vexor::Error)]
        $(#[$meta])*
        pub struct $name {
            $($(#[$field_meta])* $field: $ty),*
        }
    };
}

define_error! {
    #[error("shown {value}")]
    NotDisplay { value: () }
}

define_error! {
    #[error("caused")]
    NotAnError {
        #[source]
        cause: u8
    }
}

macro_rules! message_inside {
    ($name:ident, $field:ident) => {
        #[derive(Debug, vexor::Error)]
        #[error("inside {:x}", .$field)]
        pub struct $name {
            $field: &'static str,
        }
    };
}

message_inside!(FieldFromCaller, opaque);

fn main() {}
