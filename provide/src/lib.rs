//! What the `provide` methods that vexor's derive writes call: only with
//! vexor's feature `provide`, which makes it a dependency, and only where the
//! compiler has the unstable generic member access API (cfg `vexor_provide`,
//! from build.rs); elsewhere this crate is empty. The runtime re-exports it,
//! so that the runtime itself needs neither a feature gate nor a build
//! script. Not a public API.
#![no_std]
#![cfg_attr(vexor_provide, feature(error_generic_member_access))]

#[cfg(vexor_provide)]
use core::error::{Error, Request};

/// Forwards a `provide` request to a source error.
#[cfg(vexor_provide)]
pub trait VexorProvide {
    /// Passes `request` on to this error's own `provide`.
    fn vexor_provide<'a>(&'a self, request: &mut Request<'a>);
}

#[cfg(vexor_provide)]
impl<T: Error + ?Sized> VexorProvide for T {
    #[inline]
    fn vexor_provide<'a>(&'a self, request: &mut Request<'a>) {
        self.provide(request);
    }
}

#[cfg(all(vexor_provide, feature = "std"))]
extern crate std;

/// The backtrace that `error` itself offers through `provide`, when one was
/// captured; for vexor's `Report`. (Only compilers with the API get here, and
/// they all have `std::backtrace`.)
#[cfg(all(vexor_provide, feature = "std"))]
#[allow(clippy::incompatible_msrv)]
pub fn captured_backtrace<E: Error + ?Sized>(error: &E) -> Option<&dyn core::fmt::Display> {
    use std::backtrace::{Backtrace, BacktraceStatus};
    let backtrace = core::error::request_ref::<Backtrace>(error)?;
    if backtrace.status() == BacktraceStatus::Captured {
        Some(backtrace)
    } else {
        None
    }
}

/// Without the API, or without `std`, no backtrace can be asked for.
#[cfg(not(all(vexor_provide, feature = "std")))]
pub fn captured_backtrace<E: ?Sized>(_: &E) -> Option<&dyn core::fmt::Display> {
    None
}
