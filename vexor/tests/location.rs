//! `#[location]`: the derived `From` records where it was called, so that
//! `?` records the line of the `?`; the message may print it.

use std::error::Error;
use std::fmt;
use std::panic::Location;

#[derive(Debug)]
struct Io;

impl fmt::Display for Io {
    fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
        formatter.write_str("disk on fire")
    }
}

impl Error for Io {}

#[derive(Debug, vexor::Error)]
#[error("i/o failed at {location}")]
struct IoFailed {
    #[from]
    source: Io,
    #[location]
    location: &'static Location<'static>,
}

#[derive(Debug, vexor::Error)]
enum AppError {
    #[error("bad number")]
    Number(
        #[location] &'static Location<'static>,
        #[from] std::num::ParseIntError,
    ),
    #[error("formatting failed")]
    Format {
        #[from]
        source: fmt::Error,
        #[location]
        at: &'static Location<'static>,
    },
}

fn io() -> Result<(), Io> {
    Err(Io)
}

#[test]
fn question_mark_records_its_own_line() {
    fn struct_conversion() -> Result<(), IoFailed> {
        io()?;
        Ok(())
    }
    let question_mark = line!() - 3;
    let error = struct_conversion().unwrap_err();
    assert_eq!(error.location.file(), file!());
    assert_eq!(error.location.line(), question_mark);
    // Where the expression that `?` applies to begins.
    assert_eq!(error.location.column(), 9);
    assert_eq!(
        error.to_string(),
        format!("i/o failed at {}:{}:9", file!(), question_mark)
    );
    assert!(error.source().is_some());

    fn variant_conversions(which: u8) -> Result<(), AppError> {
        match which {
            0 => {
                "x".parse::<u8>()?;
            }
            _ => Err(fmt::Error)?,
        }
        Ok(())
    }
    let (number_line, format_line) = (line!() - 6, line!() - 4);
    match variant_conversions(0).unwrap_err() {
        AppError::Number(at, _) => assert_eq!((at.file(), at.line()), (file!(), number_line)),
        other => panic!("{:?}", other),
    }
    match variant_conversions(1).unwrap_err() {
        AppError::Format { at, .. } => assert_eq!((at.file(), at.line()), (file!(), format_line)),
        other => panic!("{:?}", other),
    }
}

#[test]
fn each_call_of_from_records_its_caller() {
    let first = IoFailed::from(Io);
    let line = line!() - 1;
    let second = IoFailed::from(Io);
    assert_eq!(first.location.line(), line);
    assert_eq!(second.location.line(), line + 2);
    // Printed only where the message says: a report shows the message as it is.
    let report = vexor::Report::new(AppError::from(fmt::Error));
    assert_eq!(
        report.to_string(),
        "formatting failed: an error occurred when formatting an argument"
    );
}
