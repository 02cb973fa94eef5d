// The loader's notification entry: every notification succeeds and the
// module does no work of its own here.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
