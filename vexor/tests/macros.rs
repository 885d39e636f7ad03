//! Error types written by `macro_rules!` macros: the derive sees tokens from
//! the macro's definition and from its caller, with their own hygiene.

use std::error::Error;

// Everything written inside the macro; only the name and types come in.
macro_rules! error_with_fields {
    ($name:ident, $($ty:ty),*) => {
        #[derive(Debug, vexor::Error)]
        #[error("inside {0} {1:?}")]
        struct $name($($ty),*);
    };
}

error_with_fields!(PositionalInside, u8, &'static str);

macro_rules! error_with_source {
    ($name:ident, $source:ty) => {
        #[derive(Debug, vexor::Error)]
        #[error("inside {context}")]
        struct $name {
            context: &'static str,
            #[source]
            cause: $source,
        }
    };
}

error_with_source!(SourceInside, std::num::ParseIntError);

// The field names come from the caller, the message from the definition.
macro_rules! error_with_field_name {
    ($name:ident, $field:ident) => {
        #[derive(Debug, vexor::Error)]
        #[error("field {}", .$field)]
        struct $name {
            $field: u16,
        }
    };
}

error_with_field_name!(FieldFromCaller, port);

#[test]
fn messages_of_macro_written_types() {
    let source = SourceInside {
        context: "ctx",
        cause: "x".parse::<u8>().unwrap_err(),
    };
    let cases = [
        (PositionalInside(3, "i").to_string(), r#"inside 3 "i""#),
        (source.to_string(), "inside ctx"),
        (FieldFromCaller { port: 80 }.to_string(), "field 80"),
    ];
    for (got, want) in cases {
        assert_eq!(got, want);
    }
    assert_eq!(
        source.source().unwrap().to_string(),
        "invalid digit found in string"
    );
}
