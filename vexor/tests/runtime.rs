//! The runtime items, called the way generated code calls them: methods on a
//! field expression or on a binding that is a reference to the field.

use std::error::Error;
use std::fmt;
use std::panic::UnwindSafe;
use std::path::{Path, PathBuf};
use vexor::__private::{AsDisplay as _, AsDynError as _, Backtrace, Var};

#[derive(Debug)]
struct Leaf;

impl fmt::Display for Leaf {
    fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
        formatter.write_str("leaf")
    }
}

impl Error for Leaf {}

#[test]
fn as_dyn_error_keeps_the_concrete_error() {
    // A sized field, reached as `self.field` and as a match binding.
    let field = Leaf;
    assert!(field.as_dyn_error().downcast_ref::<Leaf>().is_some());
    let binding = &field;
    assert!(binding.as_dyn_error().downcast_ref::<Leaf>().is_some());

    // An error object behind a box, with every auto-trait combination.
    macro_rules! check_objects {
        ($($object:ty),*) => {$(
            let field: Box<$object> = Box::new(Leaf);
            let binding = &field;
            assert!(field.as_dyn_error().downcast_ref::<Leaf>().is_some(), stringify!($object));
            assert!(binding.as_dyn_error().downcast_ref::<Leaf>().is_some(), stringify!($object));
        )*};
    }
    check_objects!(
        dyn Error,
        dyn Error + Send,
        dyn Error + Sync,
        dyn Error + UnwindSafe,
        dyn Error + Send + Sync,
        dyn Error + Send + UnwindSafe,
        dyn Error + Sync + UnwindSafe,
        dyn Error + Send + Sync + UnwindSafe
    );
}

#[test]
fn as_dyn_error_accepts_borrowed_errors() {
    #[derive(Debug)]
    struct Borrowed<'a>(&'a str);
    impl fmt::Display for Borrowed<'_> {
        fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
            formatter.write_str(self.0)
        }
    }
    impl Error for Borrowed<'_> {}

    let text = String::from("short-lived");
    let field = Borrowed(&text);
    let object: &dyn Error = field.as_dyn_error();
    assert_eq!(object.to_string(), "short-lived");
}

fn display_generic<T: fmt::Display>(binding: &T) -> String {
    format!("{}", binding.as_display())
}

#[test]
fn as_display_covers_display_types_and_paths() {
    let text: &str = "text";
    let owned = String::from("owned");
    let number = -7i32;
    let path: &Path = Path::new("dir/file.rs");
    let path_buf = PathBuf::from("dir/other.rs");
    let boxed_path: Box<Path> = Path::new("boxed").into();

    // Each binding is a reference to a field of that type.
    let (text, owned, number, path, path_buf, boxed_path) =
        (&text, &owned, &number, &path, &path_buf, &boxed_path);
    let cases = [
        (text.as_display().to_string(), "text"),
        (owned.as_display().to_string(), "owned"),
        (format!("{:>5}", number.as_display()), "   -7"),
        (path.as_display().to_string(), "dir/file.rs"),
        (path_buf.as_display().to_string(), "dir/other.rs"),
        (boxed_path.as_display().to_string(), "boxed"),
        (display_generic(number), "-7"),
    ];
    for (got, want) in cases {
        assert_eq!(got, want);
    }
}

#[test]
fn var_formats_the_stored_pointer_with_the_placeholders_flags() {
    let value = 5u8;
    let field: *const u8 = &value;
    let binding = &field;
    let cases = [
        (format!("{:p}", Var(binding)), format!("{:p}", field)),
        (format!("{:#p}", Var(binding)), format!("{:#p}", field)),
        (format!("{:>30p}", Var(binding)), format!("{:>30p}", field)),
        (format!("{:<30p}", Var(binding)), format!("{:<30p}", field)),
    ];
    for (got, want) in cases {
        assert_eq!(got, want);
    }
    assert!(format!("{:>30p}", Var(binding)).starts_with(' '));
    assert_ne!(format!("{:p}", Var(binding)), format!("{:p}", binding));
}

#[test]
#[allow(clippy::useless_conversion)] // the conversion generated `From` impls write
fn backtrace_converts_into_the_field_types_generated_from_impls_fill() {
    let plain: Backtrace = From::from(Backtrace::capture());
    let optional: Option<Backtrace> = From::from(Backtrace::capture());
    let _ = plain.status();
    assert!(optional.is_some());
}
