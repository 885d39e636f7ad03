//! Error types whose fields nest a type hundreds of levels deep: the derive
//! expands them like any other (its bound lies further out).
#![recursion_limit = "2048"]

use std::fmt;

// Adds one more `Option<` ... `>` per `x`, then emits the items with the
// finished types as plain tokens, as if written out by hand.
macro_rules! deep {
    ([$($open:tt)*] [$($close:tt)*] x $($rest:tt)*) => {
        deep!([$($open)* Option<] [> $($close)*] $($rest)*);
    };
    ([$($open:tt)*] [$($close:tt)*]) => {
        #[derive(vexor::Error)]
        #[error("deep error")]
        pub struct Deep(pub $($open)* u8 $($close)*);

        impl fmt::Debug for Deep {
            fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
                f.write_str("Deep")
            }
        }

        // `{0:?}` makes the derive bound the deep type by Debug.
        #[derive(Debug, vexor::Error)]
        #[error("generic {0:?}")]
        pub struct DeepGeneric<T>(pub $($open)* T $($close)*, #[source] pub std::io::Error);
    };
}

deep!([] []
    x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x
    x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x
    x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x
    x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x
    x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x
    x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x
    x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x
    x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x
    x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x
    x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x
);

// Each `x` wraps the type captured so far, which reaches the derive as an
// invisible group: 400 groups inside 400 `Option`s.
macro_rules! wrapped {
    ($ty:ty; x $($rest:tt)*) => { wrapped!(Option<$ty>; $($rest)*); };
    ($ty:ty;) => {
        #[derive(Debug, vexor::Error)]
        #[error("wrapped")]
        pub struct Wrapped(pub $ty);
    };
}

wrapped!(u8;
    x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x
    x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x
    x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x
    x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x
    x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x
    x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x
    x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x
    x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x
);

// A derive that rejected these items would have left a compile error: that
// this file builds is the main check.
#[test]
fn deep_field_types_expand_to_errors() {
    fn error<E: std::error::Error + 'static>(e: E) -> Box<dyn std::error::Error> {
        Box::new(e)
    }
    assert_eq!(format!("{:?}", error(Deep(None))), "Deep");
    let generic = error(DeepGeneric::<u8>(
        None,
        std::io::Error::new(std::io::ErrorKind::Other, "inner"),
    ));
    assert!(format!("{generic:?}").starts_with("DeepGeneric(None, "));
    assert_eq!(format!("{:?}", error(Wrapped(None))), "Wrapped(None)");
}
