#[derive(Error, Debug)]
#[error("{} of {total} ({pct:.1}%)", self.count(), total = self.limit, pct = 100.0 * self.count() as f64 / self.limit as f64)]
pub struct Exceeded {
    limit: usize,
    items: Vec<u8>,
}
