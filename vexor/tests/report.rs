//! `Report` and `sources`: the one-line and the multi-line form over chains
//! of every length, error objects, chains that loop or never end, and the
//! options.

use std::cell::Cell;
use std::error::Error;
use std::fmt;
use vexor::{sources, Report};

/// An error with a message and an optional next link, possibly one that
/// leads back up the chain (`Cell`, so that leaked links can be tied later).
#[derive(Debug)]
struct Link {
    message: &'static str,
    next: Cell<Option<&'static Link>>,
}

impl fmt::Display for Link {
    fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
        formatter.write_str(self.message)
    }
}

impl Error for Link {
    fn source(&self) -> Option<&(dyn Error + 'static)> {
        self.next.get().map(|next| next as &(dyn Error + 'static))
    }
}

fn leak(message: &'static str) -> &'static Link {
    Box::leak(Box::new(Link {
        message,
        next: Cell::new(None),
    }))
}

/// A chain of the messages given, outermost first.
fn chain(messages: &[&'static str]) -> &'static Link {
    let links: Vec<&'static Link> = messages.iter().map(|m| leak(m)).collect();
    for pair in links.windows(2) {
        pair[0].next.set(Some(pair[1]));
    }
    links[0]
}

#[test]
fn one_line_and_multi_line_forms() {
    struct Case {
        chain: &'static [&'static str],
        one_line: &'static str,
        multi_line: &'static str,
    }
    let cases = [
        Case {
            chain: &["could not load config"],
            one_line: "could not load config",
            multi_line: "could not load config",
        },
        Case {
            chain: &["could not load config", "cannot read app.toml"],
            one_line: "could not load config: cannot read app.toml",
            multi_line: "could not load config\n\nCaused by:\n      cannot read app.toml",
        },
        Case {
            chain: &["load", "read app.toml", "No such file"],
            one_line: "load: read app.toml: No such file",
            multi_line: "load\n\nCaused by:\n   0: read app.toml\n   1: No such file",
        },
        Case {
            chain: &["a", "b", "c", "d", "e", "f"],
            one_line: "a: b: c: d: e: f",
            multi_line: "a\n\nCaused by:\n   0: b\n   1: c\n   2: d\n   3: e\n   4: f",
        },
        // Lines of a message after its first line up with the text column;
        // empty lines stay empty and trailing line breaks go. The one-line
        // form prints each message as it is.
        Case {
            chain: &["top\nsecond line", "cause\n\nafter a gap\n", "last\n"],
            one_line: "top\nsecond line: cause\n\nafter a gap\n: last\n",
            multi_line:
                "top\nsecond line\n\nCaused by:\n   0: cause\n\n      after a gap\n   1: last",
        },
        Case {
            chain: &["top", "only cause\nwith two lines"],
            one_line: "top: only cause\nwith two lines",
            multi_line: "top\n\nCaused by:\n      only cause\n      with two lines",
        },
    ];
    for case in &cases {
        let error = chain(case.chain);
        let report = Report::new(error);
        assert_eq!(report.to_string(), case.one_line, "{:?}", case.chain);
        assert_eq!(format!("{:#}", report), case.multi_line, "{:?}", case.chain);
        assert_eq!(format!("{:?}", report), case.multi_line, "{:?}", case.chain);
        assert_eq!(sources(error).count(), case.chain.len() - 1);
        // Through an error object, borrowed and boxed: the same text.
        let object: &dyn Error = error;
        assert_eq!(
            format!("{} | {:?}", Report::new(object), Report::new(object)),
            format!("{} | {}", case.one_line, case.multi_line)
        );
        let boxed: Box<dyn Error + Send + Sync> = Box::new(Owned(case.chain.to_vec()));
        let boxed = Report::new(boxed);
        assert_eq!(
            format!("{} | {:?}", boxed, boxed),
            format!("{} | {}", case.one_line, case.multi_line)
        );
    }
}

/// An owned chain, so that it can be sent and boxed: each link is the rest.
#[derive(Debug)]
struct Owned(Vec<&'static str>);

impl fmt::Display for Owned {
    fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
        formatter.write_str(self.0[0])
    }
}

impl Error for Owned {
    fn source(&self) -> Option<&(dyn Error + 'static)> {
        // Leaked once per call; the test's chains are few and small.
        match self.0.len() {
            0 | 1 => None,
            _ => Some(Box::leak(Box::new(Owned(self.0[1..].to_vec())))),
        }
    }
}

#[test]
fn derived_errors_and_question_mark() {
    // A transparent variant adds no line of its own to the chain.
    #[derive(Debug, vexor::Error)]
    enum CliError {
        #[error(transparent)]
        Config(#[from] ConfigError),
    }

    #[derive(Debug, vexor::Error)]
    #[error("bad config in {file}")]
    struct ConfigError {
        file: &'static str,
        #[source]
        cause: std::num::ParseIntError,
    }

    fn parse() -> Result<u8, CliError> {
        let cause = "x1".parse::<u8>().unwrap_err();
        Err(ConfigError {
            file: "cli.toml",
            cause,
        })?
    }
    fn main_like() -> Result<u8, Report<CliError>> {
        Ok(parse()?)
    }

    let report = main_like().unwrap_err();
    let cause = "invalid digit found in string";
    assert_eq!(
        report.to_string(),
        format!("bad config in cli.toml: {}", cause)
    );
    assert_eq!(
        format!("{:?}", report),
        format!("bad config in cli.toml\n\nCaused by:\n      {}", cause)
    );
    assert!(matches!(report.inner(), CliError::Config(c) if c.file == "cli.toml"));
    let CliError::Config(inner) = report.into_inner();
    assert_eq!(inner.to_string(), "bad config in cli.toml");
}

#[test]
fn a_chain_that_loops_is_walked_once() {
    // a -> a; a -> b -> a; a -> b -> c -> b (the loop not through the top).
    let alone = leak("alone");
    alone.next.set(Some(alone));
    let two = chain(&["first", "second"]);
    two.next.get().unwrap().next.set(Some(two));
    let three = chain(&["one", "two", "three"]);
    let two_of_three = three.next.get().unwrap();
    two_of_three
        .next
        .get()
        .unwrap()
        .next
        .set(Some(two_of_three));

    let messages =
        |top: &'static Link| -> Vec<String> { sources(top).map(|e| e.to_string()).collect() };
    assert_eq!(messages(alone), Vec::<String>::new());
    assert_eq!(messages(two), ["second"]);
    assert_eq!(messages(three), ["two", "three"]);
    assert_eq!(
        format!("{:?}", Report::new(three)),
        "one\n\nCaused by:\n   0: two\n   1: three"
    );
    // A report of a reference knows the reference, not the error it points
    // to: a loop back to the top shows the top once more, then ends.
    assert_eq!(Report::new(alone).to_string(), "alone: alone");
    assert_eq!(Report::new(two).to_string(), "first: second: first");
    assert_eq!(Report::new(three).to_string(), "one: two: three");
}

#[test]
fn a_source_that_shares_its_errors_address_is_not_a_loop() {
    // `Outer`'s only field is its source: both live at one address and have
    // one size, yet they are two errors.
    #[derive(Debug, vexor::Error)]
    #[error("outer")]
    struct Outer {
        #[source]
        inner: Inner,
    }

    #[derive(Debug, vexor::Error)]
    #[error("inner {0}")]
    struct Inner(u64);

    let outer = Outer { inner: Inner(7) };
    assert_eq!(
        &outer as *const Outer as usize,
        &outer.inner as *const Inner as usize
    );
    assert_eq!(Report::new(outer).to_string(), "outer: inner 7");
}

#[test]
fn an_endless_chain_is_cut() {
    // A chain that makes a new link each time it is asked: never the same
    // error twice, so only the limit ends it.
    #[derive(Debug)]
    struct Endless(u32);
    impl fmt::Display for Endless {
        fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
            write!(formatter, "{}", self.0)
        }
    }
    impl Error for Endless {
        fn source(&self) -> Option<&(dyn Error + 'static)> {
            Some(Box::leak(Box::new(Endless(self.0 + 1))))
        }
    }
    let top = Endless(0);
    let causes: Vec<String> = sources(&top).map(|e| e.to_string()).collect();
    assert_eq!(causes.len(), 128);
    assert_eq!(causes.last().map(String::as_str), Some("128"));
    let text = Report::new(top).to_string();
    assert!(text.ends_with(": 127: 128"), "{}", text);
}

#[test]
fn options() {
    let error = chain(&["top", "cause"]);
    let one_line = "top: cause";
    let multi_line = "top\n\nCaused by:\n      cause";
    // pretty(true) makes every form multi-line, pretty(false) every form one line.
    let pretty = Report::new(error).pretty(true);
    assert_eq!(
        format!("{} {:#} {:?}", pretty, pretty, pretty),
        [multi_line; 3].join(" ")
    );
    let plain = Report::new(error).pretty(false);
    assert_eq!(
        format!("{} {:#} {:?}", plain, plain, plain),
        [one_line; 3].join(" ")
    );
    // Nothing in this chain offers a backtrace: asking adds nothing.
    let asked = Report::new(error).show_backtrace(true);
    assert_eq!(
        format!("{} {:?}", asked, asked),
        format!("{} {}", one_line, multi_line)
    );
}
