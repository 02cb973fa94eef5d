// consolux's standard output: every write is checked, so that a full disk
// or a closed pipe does not pass for a tree shown or a refresh reported.
#pragma once

#include <string>

namespace consolux {

// Writes the text and flushes it. A failure is kept (the first one counts)
// for CheckOutput; safe to call from several threads.
void WriteOutput(const std::string& text);

// Throws std::runtime_error saying why the output could not be written,
// when any write so far failed.
void CheckOutput();

}  // namespace consolux
