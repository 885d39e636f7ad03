r#type r#match _ __x ident_ü λ
