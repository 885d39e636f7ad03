//! `Report::show_backtrace`: with the feature `provide`, which the tests
//! take to mean a compiler with generic member access (a nightly one).
#![cfg(feature = "provide")]
#![feature(error_generic_member_access)]

use std::backtrace::Backtrace;
use vexor::Report;

#[derive(Debug, vexor::Error)]
#[error("request failed")]
struct RequestFailed {
    #[source]
    cause: Timeout,
}

#[derive(Debug, vexor::Error)]
#[error("timed out")]
struct Timeout {
    backtrace: Backtrace,
}

fn failed(backtrace: Backtrace) -> RequestFailed {
    RequestFailed {
        cause: Timeout { backtrace },
    }
}

const CHAIN: &str = "request failed\n\nCaused by:\n      timed out";

#[test]
fn a_captured_backtrace_is_shown_when_asked() {
    let report = Report::new(failed(Backtrace::force_capture())).show_backtrace(true);
    let text = format!("{:?}", report);
    // The source's backtrace, found through the top error, after the causes.
    let rest = text
        .strip_prefix(CHAIN)
        .and_then(|rest| rest.strip_prefix("\n\nStack backtrace:\n"))
        .unwrap_or_else(|| panic!("no backtrace after the causes: {}", text));
    assert!(rest.contains("report_backtrace::"), "{}", rest);
    assert!(!text.ends_with('\n'));
    // The one-line form never shows it.
    assert_eq!(report.to_string(), "request failed: timed out");
}

#[test]
fn no_backtrace_unless_asked_and_captured() {
    let unasked = Report::new(failed(Backtrace::force_capture()));
    assert_eq!(format!("{:?}", unasked), CHAIN);
    let off = Report::new(failed(Backtrace::force_capture())).show_backtrace(false);
    assert_eq!(format!("{:#}", off), CHAIN);
    let disabled = Report::new(failed(Backtrace::disabled())).show_backtrace(true);
    assert_eq!(format!("{:?}", disabled), CHAIN);
}
