|x, y| x + y, move |a: &'a u8| -> u8 { *a }, for<'a> |x: &'a u8| x, async move { x.await }, static async move |x| x, const { N }, || 1
