//! `#[derive(Error)]` for error types, with messages written as format
//! strings over the type's fields.
//!
//! The derive lives in `vexor-impl`; this crate re-exports it and holds the
//! few items its generated code names under `::vexor::__private`.
#![no_std]
#![cfg_attr(vexor_provide, feature(error_generic_member_access))]

#[cfg(feature = "std")]
extern crate std;

pub use vexor_impl::Error;

/// Items the generated code calls. Not a public API: they change with the
/// derive.
#[doc(hidden)]
pub mod __private {
    use core::fmt::{self, Display, Pointer};
    use core::panic::UnwindSafe;

    /// The standard error trait.
    pub use core::error::Error;

    /// A backtrace, captured by generated `From` impls.
    #[cfg(feature = "std")]
    pub use std::backtrace::Backtrace;

    /// Views an error value or error object as `&dyn Error`.
    pub trait AsDynError<'a> {
        /// This error as a trait object.
        fn as_dyn_error(&self) -> &(dyn Error + 'a);
    }

    impl<'a, T: Error + 'a> AsDynError<'a> for T {
        #[inline]
        fn as_dyn_error(&self) -> &(dyn Error + 'a) {
            self
        }
    }

    // An unsized error object is already `dyn Error`, less its auto traits.
    macro_rules! dyn_error_impls {
        ($([$($bound:ident)*])*) => {$(
            impl<'a> AsDynError<'a> for dyn Error $(+ $bound)* + 'a {
                #[inline]
                fn as_dyn_error(&self) -> &(dyn Error + 'a) {
                    self
                }
            }
        )*};
    }
    dyn_error_impls! {
        [] [Send] [Sync] [UnwindSafe]
        [Send Sync] [Send UnwindSafe] [Sync UnwindSafe] [Send Sync UnwindSafe]
    }

    /// Gives `Display` to a field binding (a reference to the field), so that
    /// `{field}` works for paths as well as for `Display` types.
    pub trait AsDisplay<'a> {
        /// What the binding displays as.
        type Target: Display;
        /// The binding, ready to display.
        fn as_display(&'a self) -> Self::Target;
    }

    impl<'a, T: Display + ?Sized + 'a> AsDisplay<'a> for &T {
        type Target = &'a T;
        #[inline]
        fn as_display(&'a self) -> &'a T {
            self
        }
    }

    #[cfg(feature = "std")]
    impl<'a> AsDisplay<'a> for std::path::Path {
        type Target = std::path::Display<'a>;
        #[inline]
        fn as_display(&'a self) -> Self::Target {
            self.display()
        }
    }

    #[cfg(feature = "std")]
    impl<'a> AsDisplay<'a> for std::path::PathBuf {
        type Target = std::path::Display<'a>;
        #[inline]
        fn as_display(&'a self) -> Self::Target {
            self.display()
        }
    }

    /// A field binding formatted with `{name:p}`: formats the field's own
    /// value with the placeholder's flags.
    pub struct Var<'a, T: ?Sized>(pub &'a T);

    impl<T: Pointer + ?Sized> Pointer for Var<'_, T> {
        #[inline]
        fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
            Pointer::fmt(self.0, formatter)
        }
    }

    /// Forwards a `provide` request to a source error.
    #[cfg(vexor_provide)]
    pub trait VexorProvide {
        /// Passes `request` on to this error's own `provide`.
        fn vexor_provide<'a>(&'a self, request: &mut core::error::Request<'a>);
    }

    #[cfg(vexor_provide)]
    impl<T: Error + ?Sized> VexorProvide for T {
        #[inline]
        fn vexor_provide<'a>(&'a self, request: &mut core::error::Request<'a>) {
            self.provide(request);
        }
    }
}
