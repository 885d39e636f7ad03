//! Error types whose names are not ASCII: every identifier the compiler
//! accepts, passed through the derive to the impls it writes, whatever
//! the derive checks of the names it writes itself.

use std::error::Error;
use std::io;

/// U+00B7 continues an identifier without being a letter or a digit.
#[derive(Debug, vexor::Error)]
#[error("plain")]
pub struct Dot {
    pub a·b: u32,
}

/// A Devanagari name with a virama (U+094D), a combining mark.
#[derive(Debug, vexor::Error)]
#[error("plain")]
pub struct Devanagari {
    pub क्षमा: u8,
    #[source]
    pub कारण: io::Error,
}

/// Non-ASCII names for the type, its variants, a lifetime and fields that
/// the impls read: sources, conversions and a raw identifier.
#[derive(Debug, vexor::Error)]
pub enum Fehler<'ä> {
    #[error("plain")]
    Größe { maß: &'ä str },
    #[error("read")]
    Lesen(#[from] io::Error),
    #[error("nested")]
    Innen {
        #[source]
        r#ursächlich: Devanagari,
    },
}

fn chain(error: &dyn Error) -> Vec<String> {
    let mut out = vec![error.to_string()];
    let mut next = error.source();
    while let Some(cause) = next {
        out.push(cause.to_string());
        next = cause.source();
    }
    out
}

fn devanagari() -> Devanagari {
    Devanagari {
        क्षमा: 1,
        कारण: io::Error::new(io::ErrorKind::Other, "disk"),
    }
}

#[test]
fn non_ascii_names_reach_the_impls() {
    let dot = Dot { a·b: 7 };
    assert_eq!(dot.a·b, 7);
    let size = Fehler::Größe { maß: "m" };
    let read = Fehler::from(io::Error::new(io::ErrorKind::Other, "eof"));
    let cases: [(&dyn Error, &[&str]); 5] = [
        (&dot, &["plain"]),
        (&devanagari(), &["plain", "disk"]),
        (&size, &["plain"]),
        (&read, &["read", "eof"]),
        (
            &Fehler::Innen {
                r#ursächlich: devanagari(),
            },
            &["nested", "plain", "disk"],
        ),
    ];
    for (error, expected) in cases {
        assert_eq!(chain(error), expected);
    }
    if let Fehler::Größe { maß } = size {
        assert_eq!(maß, "m");
    }
    assert_eq!(devanagari().क्षमा, 1);
}
