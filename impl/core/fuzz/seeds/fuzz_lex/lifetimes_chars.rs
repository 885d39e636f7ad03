'a 'static 'b: '_ r#'x 'c'
'\n' '\'' '\x7f' '\u{1F600}' b'a' b'\\'
