"plain" "esc \" \\ \n \t \0 \x41 \u{10FFFF}" "multi
line \
  continued" r"raw \n" r#"raw "quoted""# r##"x"#y"## b"bytes\xff" br"raw bytes" br#"a"# c"cstr" cr"raw c" "suffix"_s
