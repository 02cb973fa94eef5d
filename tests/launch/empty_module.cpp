// A module that exports nothing, for the host's "no export" case: its one
// function keeps the default hidden visibility.
int KruEmptyModuleFunction() { return 0; }
