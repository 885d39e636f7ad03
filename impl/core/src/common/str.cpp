#include "common/str.h"

namespace vexor {

void String::insert(size_t pos, Str s) {
  VX_CHECK_INDEX(pos <= chars_.size());
  if (s.empty()) return;
  // The shift below moves this string's characters (and growing frees
  // them): a view of them is copied first.
  if (detail::points_into(s.data(), chars_.data(), chars_.size())) {
    const String copy(s);
    insert(pos, copy.view());
    return;
  }
  const size_t old = chars_.size();
  chars_.extend(s.size());
  char* p = chars_.data();
  for (size_t i = old; i-- > pos;) p[i + s.size()] = p[i];
  for (size_t i = 0; i < s.size(); ++i) p[pos + i] = s[i];
}

String decimal(uint64_t value) {
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  String out;
  out.reserve(n);
  while (n > 0) out.push_back(digits[--n]);
  return out;
}

}  // namespace vexor
