#[derive(Debug, Error)]
enum E {}
