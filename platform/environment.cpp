/*
 * Reads and sets single variables of the process environment and turns a variable's text into a
 * bounded number. The parser does not touch the environment: the caller passes the text in, and
 * the name serves only the error line.
 */
#include "platform/environment.h"

#ifdef _WIN32
#include <windows.h>
#include <vector>
#else
#include <cstdlib>
#endif

namespace kru::platform {

std::optional<std::string> GetEnv(const char* name) {
#ifdef _WIN32
    DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    for (;;) {
        std::vector<char> buffer(size);
        const DWORD written = GetEnvironmentVariableA(name, buffer.data(), size);
        if (written == 0) return std::nullopt;
        // On success the count leaves out the NUL, so it stays below size. A count of size or more
        // is the room a grown value needs, and the loop asks again.
        if (written < size) return std::string(buffer.data(), written);
        size = written;  // grew between the two calls
    }
#else
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
#endif
}

bool SetEnv(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
    return SetEnvironmentVariableA(name, value ? value->c_str() : nullptr) != 0;
#else
    return (value ? setenv(name, value->c_str(), 1) : unsetenv(name)) == 0;
#endif
}

std::optional<uint64_t> ParseBoundedNumber(const char* name, const std::string& text, uint64_t max, std::string& why) {
    uint64_t value = 0;
    bool fits = !text.empty() && text.size() <= 20;
    for (size_t i = 0; fits && i < text.size(); ++i) {
        const char ch = text[i];
        // A character below '0' wraps to a huge digit here, but the test refuses it. With max 255,
        // "256" fails at the 6, since 25 > (255 - 6) / 10 = 24.
        const uint64_t digit = uint64_t(ch - '0');
        // Checked before it is multiplied: no value past max is ever made.
        fits = ch >= '0' && ch <= '9' && digit <= max && value <= (max - digit) / 10;
        if (fits) value = value * 10 + digit;
    }
    if (fits) return value;
    why = std::string(name) + "=" + text + ": not a whole number from 0 to " + std::to_string(max);
    return std::nullopt;
}

}  // namespace kru::platform
