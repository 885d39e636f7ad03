//! `fn main() -> Result<(), Report<E>>`: when `main` fails, the process
//! prints `Error: ` and the report's multi-line form on stderr and exits
//! with status 1. A test without the harness: run plainly it spawns itself
//! with `VEXOR_REPORT_MAIN_FAIL` set, which makes that run's `main` fail,
//! and checks what the failing run wrote.

use std::process::Command;
use vexor::Report;

#[derive(Debug, vexor::Error)]
enum AppError {
    #[error("could not load config")]
    Load(#[from] ReadError),
}

#[derive(Debug, vexor::Error)]
#[error("cannot read {path}")]
struct ReadError {
    path: &'static str,
    source: std::io::Error,
}

fn load() -> Result<(), AppError> {
    let source = std::io::Error::new(std::io::ErrorKind::NotFound, "no such file");
    Err(ReadError {
        path: "app.toml",
        source,
    })?;
    Ok(())
}

fn main() -> Result<(), Report<AppError>> {
    if std::env::var_os("VEXOR_REPORT_MAIN_FAIL").is_some() {
        load()?;
        return Ok(());
    }
    let run = Command::new(std::env::current_exe().expect("the test's own path"))
        .env("VEXOR_REPORT_MAIN_FAIL", "1")
        .output()
        .expect("the test runs itself");
    let stderr = String::from_utf8_lossy(&run.stderr);
    assert_eq!(run.status.code(), Some(1), "stderr: {}", stderr);
    assert_eq!(
        stderr,
        "Error: could not load config\n\nCaused by:\n   0: cannot read app.toml\n   1: no such file\n"
    );
    assert!(run.stdout.is_empty());
    println!("report_main: the failing main printed its report");
    Ok(())
}
