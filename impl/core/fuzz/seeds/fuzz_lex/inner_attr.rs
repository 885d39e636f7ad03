#![doc = "x"]
#[derive(Error)] struct S;
