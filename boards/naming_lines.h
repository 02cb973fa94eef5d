// The debug lines by which a pass says that it named its boards for this
// pass only; a host reading the module's output tells them by their text.
#pragma once

// With a line end: the map could not be read.
extern const char kMapNotReadLine[];
// With a line end: the board map lock was not held.
extern const char kWithoutLockLine[];
