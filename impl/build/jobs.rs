//! Job tokens from the jobserver cargo hands build scripts (CARGO_MAKEFLAGS),
//! taken without waiting: a build script holds one token implicitly, and
//! each free one it takes lets it run one more compiler beside the first.
//!
//! A token is a byte read from the jobserver's pipe or fifo; it is given
//! back by writing the same byte. To read without blocking, and without
//! changing how anyone else's handle on the pipe behaves, the pipe is
//! opened anew (Linux: /proc/self/fd/N; a fifo: its path) in non-blocking
//! mode. Where that cannot be done (another OS, a jobserver of another
//! form), `acquire` takes nothing and the caller falls back to NUM_JOBS.
//! Tokens freed later (another crate's compile ending) are taken by
//! `take`, asked again whenever a compiler could start.

// Matches rather than `?` on Options: each use of `?` compiles the Try
// machinery for its type.
#![allow(clippy::question_mark)]

use std::fs::File;
use std::io::{Read, Write};

pub struct Tokens {
    read: File,
    /// Where the tokens go back.
    back: Option<File>,
    taken: Vec<u8>,
}

impl Tokens {
    pub fn count(&self) -> usize {
        self.taken.len()
    }

    /// Takes free tokens until `max` are held, without waiting.
    pub fn take(&mut self, max: usize) {
        let mut buf = [0u8; 64];
        let want = max.saturating_sub(self.taken.len()).min(buf.len());
        // One read takes as many as are free, up to `want`; an empty pipe
        // reports WouldBlock.
        if want > 0 {
            if let Ok(n) = self.read.read(&mut buf[..want]) {
                self.taken.extend_from_slice(&buf[..n]);
            }
        }
    }

    /// Gives tokens back until at most `max` are held.
    pub fn keep(&mut self, max: usize) {
        if let Some(back) = &mut self.back {
            if self.taken.len() > max {
                // Fewer bytes than a pipe takes at once: one write.
                let _ = back.write(&self.taken[max..]);
                self.taken.truncate(max);
            }
        }
    }

    /// Gives every token back (also done on drop).
    pub fn release(&mut self) {
        if let Some(mut back) = self.back.take() {
            // Fewer bytes than a pipe takes at once: one write.
            let _ = back.write(&self.taken);
        }
        self.taken.clear();
    }
}

impl Drop for Tokens {
    fn drop(&mut self) {
        self.release();
    }
}

/// Up to `max` free tokens of the jobserver `makeflags` names, or none
/// (then `None`: no jobserver this code can use without blocking).
pub fn acquire(makeflags: &str, max: usize) -> Option<Tokens> {
    let (read, back) = match auth(makeflags) {
        Some(auth) => match open(auth) {
            Some(files) => files,
            None => return None,
        },
        None => return None,
    };
    let mut tokens = Tokens {
        read,
        back: Some(back),
        taken: Vec::new(),
    };
    tokens.take(max);
    Some(tokens)
}

/// The value of the last `--jobserver-auth=` (or the older
/// `--jobserver-fds=`) in MAKEFLAGS.
pub fn auth(makeflags: &str) -> Option<&str> {
    let mut found = None;
    for word in makeflags.split_whitespace() {
        if let Some(value) = word.strip_prefix("--jobserver-auth=") {
            found = Some(value);
        } else if let Some(value) = word.strip_prefix("--jobserver-fds=") {
            if found.is_none() {
                found = Some(value);
            }
        }
    }
    found
}

/// `O_NONBLOCK` of the OS this runs on, where it is known.
#[cfg(unix)]
fn nonblock_flag() -> Option<i32> {
    if cfg!(any(
        target_os = "macos",
        target_os = "ios",
        target_os = "freebsd",
        target_os = "openbsd",
        target_os = "netbsd",
        target_os = "dragonfly"
    )) {
        Some(4)
    } else if cfg!(not(any(target_os = "linux", target_os = "android"))) {
        None
    } else if cfg!(any(
        target_arch = "mips",
        target_arch = "mips64",
        target_arch = "sparc",
        target_arch = "sparc64"
    )) {
        // Linux's value differs on these; none is worth a guess.
        None
    } else {
        Some(0o4000)
    }
}

/// A non-blocking handle to read tokens from, and one to give them back by.
#[cfg(unix)]
fn open(auth: &str) -> Option<(File, File)> {
    use std::fs::OpenOptions;
    use std::os::unix::fs::OpenOptionsExt;

    let nonblock = match nonblock_flag() {
        Some(flag) => flag,
        None => return None,
    };
    let (read_path, write_path) = match auth.strip_prefix("fifo:") {
        Some(path) => (path.to_string(), path.to_string()),
        // R,W: inherited descriptors. Only Linux reopens a pipe as a new
        // open file (elsewhere /dev/fd/N shares the original's flags).
        None if cfg!(any(target_os = "linux", target_os = "android")) => match fd_paths(auth) {
            Some(paths) => paths,
            None => return None,
        },
        None => return None,
    };
    // A descriptor that is not a pipe is no jobserver (it may have been
    // closed and its number reused).
    if !is_pipe(&read_path) || !is_pipe(&write_path) {
        return None;
    }
    let mut options = OpenOptions::new();
    let read = match options.read(true).custom_flags(nonblock).open(&read_path) {
        Ok(file) => file,
        Err(_) => return None,
    };
    match OpenOptions::new().write(true).open(&write_path) {
        Ok(back) => Some((read, back)),
        Err(_) => None,
    }
}

#[cfg(not(unix))]
fn open(_auth: &str) -> Option<(File, File)> {
    None
}

#[cfg(unix)]
fn is_pipe(path: &str) -> bool {
    use std::os::unix::fs::FileTypeExt;
    match std::fs::metadata(path) {
        Ok(meta) => meta.file_type().is_fifo(),
        Err(_) => false,
    }
}

/// /proc/self/fd/R and /proc/self/fd/W for "R,W".
#[cfg(unix)]
fn fd_paths(auth: &str) -> Option<(String, String)> {
    let mut paths = (
        String::from("/proc/self/fd/"),
        String::from("/proc/self/fd/"),
    );
    let mut second = false;
    for c in auth.chars() {
        if c == ',' && !second {
            second = true;
        } else if !c.is_ascii_digit() {
            return None;
        } else if second {
            paths.1.push(c);
        } else {
            paths.0.push(c);
        }
    }
    if !second || paths.0.len() == 14 || paths.1.len() == 14 {
        return None;
    }
    Some(paths)
}
