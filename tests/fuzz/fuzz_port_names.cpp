// Port names: three NUL-separated names.
// Properties: the natural order is a strict weak order (irreflexive, asymmetric, transitive,
// and names that are equivalent stay so), a name's number is never negative, and only
// /dev/pts/ followed by digits can be a pseudo-terminal path.
#include <algorithm>
#include <vector>

#include "core/serial/port_names.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::string a(in.field()), b(in.field()), c(in.field());
  const auto less = [](const std::string& x, const std::string& y) { return port_name_less(x, y); };
  const auto equiv = [&](const std::string& x, const std::string& y) { return !less(x, y) && !less(y, x); };

  for (const std::string* x : {&a, &b, &c}) {
    FUZZ_CHECK(!less(*x, *x), "irreflexive");
    FUZZ_CHECK(port_number(*x) >= 0, "a port number is never negative");
  }
  FUZZ_CHECK(!(less(a, b) && less(b, a)), "asymmetric");
  if (less(a, b) && less(b, c)) FUZZ_CHECK(less(a, c), "transitive");
  if (equiv(a, b) && equiv(b, c)) FUZZ_CHECK(equiv(a, c), "equivalence is transitive");
  if (equiv(a, b)) FUZZ_CHECK(port_number(a) == port_number(b), "equivalent names have one number");

  std::vector<std::string> names{a, b, c, a + "0", b + "10", "/dev/ttyUSB" + c};
  std::sort(names.begin(), names.end(), less);
  FUZZ_CHECK(std::is_sorted(names.begin(), names.end(), less), "sorting by it gives a sorted list");

  for (const std::string* x : {&a, &b, &c}) {
    const std::string_view dir = "/dev/pts/";
    const bool shape = x->size() > dir.size() && x->compare(0, dir.size(), dir) == 0 &&
                       std::all_of(x->begin() + dir.size(), x->end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    if (!shape) FUZZ_CHECK(!is_pty_path(*x), "only /dev/pts/N is a pseudo-terminal path");
  }
  return 0;
}
