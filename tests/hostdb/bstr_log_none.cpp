// No way to stand between the module code and oleaut32's SysFreeString in a
// statically linked program: frees are not seen here.
#include "tests/hostdb/bstr_log.h"

namespace kru::test::bstr_log {
bool Tracked() { return false; }
void Clear() {}
bool Freed(BSTR) { return false; }
}  // namespace kru::test::bstr_log
