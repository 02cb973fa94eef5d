// A module that exports nothing, for the host's "no export" case.
namespace {
int Unused() { return 0; }
}  // namespace
int (*const kKeepsTheObjectNonEmpty)() = &Unused;
