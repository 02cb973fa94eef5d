#include "platform/native_hive.h"

#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/environment.h"
#include "platform/reg_text.h"
#include "platform/regular_file.h"

namespace kru::hivelog {
namespace {

const char kHeaderStart[] = "REGEDIT4\n; log ";
const char kFrameStart[] = "; record ";
constexpr uint64_t kMaxLockWaitMs = 3600 * 1000;
constexpr uint64_t kDefaultLockWaitMs = 10 * 1000;

// number's low digits hexadecimal digits.
void AppendHex(std::string& out, uint64_t number, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out.push_back(kDigits[(number >> shift) & 0xF]);
}

// Reads a decimal number at text[pos] up to the stop character; false when
// there is none or it does not fit.
bool ReadNumber(const std::string& text, size_t& pos, size_t end, char stop, uint64_t& number) {
    const size_t start = pos;
    number = 0;
    while (pos < end && text[pos] >= '0' && text[pos] <= '9') {
        if (pos - start >= 19) return false;
        number = number * 10 + uint64_t(text[pos] - '0');
        ++pos;
    }
    if (pos == start || pos >= end || text[pos] != stop) return false;
    ++pos;
    return true;
}

bool ReadHex(const std::string& text, size_t& pos, size_t end, size_t digits, uint64_t& number) {
    number = 0;
    if (end - pos != digits) return false;
    for (; pos < end; ++pos) {
        const char ch = text[pos];
        const int digit = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
        if (digit < 0) return false;
        number = number << 4 | uint64_t(digit);
    }
    return true;
}

size_t CountLines(const std::string& text, size_t begin, size_t end) {
    size_t lines = 0;
    for (const char* at = text.data() + begin;;) {
        const void* found = std::memchr(at, '\n', size_t(text.data() + end - at));
        if (found == nullptr) return lines;
        ++lines;
        at = static_cast<const char*>(found) + 1;
    }
}

// A record's hash: 32 bits of the bytes' hash, enough to tell a record
// from one that was cut or overwritten, in eight digits on its line.
uint64_t RecordHash(const char* bytes, size_t size) { return Hash(bytes, size) >> 32; }

// Reads the file at path whole. False when it is missing (status
// kMissing) or cannot be used; why then says so.
bool ReadAll(const std::string& path, std::string& bytes, platform::OpenStatus& status, std::string& why) {
    platform::UniqueStdioFile file;
    std::string reason;
    status = platform::OpenRegularFile(path, file.put(), platform::OpenMode::kRead, &reason);
    if (status == platform::OpenStatus::kNotRegular) why = "not a regular file";
    if (status == platform::OpenStatus::kUnreadable) why = "cannot be read: " + reason;
    if (status != platform::OpenStatus::kOpened) return false;
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, got);
        if (got < sizeof buffer) break;
    }
    if (std::ferror(file.get()) == 0) return true;
    status = platform::OpenStatus::kUnreadable;
    why = "cannot be read: a read failed";
    return false;
}

// A file beside the hive that the native registry refuses to use: a link
// (never followed) or anything but a regular file. Only the native registry
// keeps a lock and a log, so only there are they looked at so.
std::optional<std::string> RefusedFile(const std::string& path) {
#ifdef _WIN32
    (void)path;  // the Windows registry keeps neither
#else
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return std::nullopt;
    if (S_ISLNK(info.st_mode)) return std::string("it is a symbolic link; not followed");
    if (!S_ISREG(info.st_mode)) return std::string("not a regular file");
#endif
    return std::nullopt;
}

}  // namespace

uint64_t Hash(const char* bytes, size_t size) {
    // Eight bytes at a time, each step a multiply and a shift: cheap beside
    // the parse of the same bytes, and any change of a byte, its place or
    // the length changes it.
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ (uint64_t(size) * 0xC2B2AE3D27D4EB4Full);
    size_t left = size;
    for (; left >= 8; bytes += 8, left -= 8) {
        uint64_t chunk = 0;
        std::memcpy(&chunk, bytes, 8);
        hash = (hash ^ chunk) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 29;
    }
    // The last bytes as a little-endian number, as a copy into chunk on
    // this machine gives them, without a call for a copy of a few bytes.
    uint64_t chunk = 0;
    for (size_t i = 0; i < left; ++i) chunk |= uint64_t(uint8_t(bytes[i])) << (8 * i);
    hash = (hash ^ chunk) * 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 32;
    hash *= 0xFF51AFD7ED558CCDull;
    return hash ^ (hash >> 29);
}

std::string Header(uint64_t hiveHash) {
    std::string header = kHeaderStart;
    AppendHex(header, hiveHash, 16);
    header += "\n\n";
    return header;
}

namespace {

// Writes number's decimal digits backwards, ending at end; returns where
// they begin. Two digits at a time: a change writes one frame, and a
// refresh thousands.
char* DigitsBefore(char* end, uint64_t number) {
    static const char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    while (number >= 100) {
        const size_t pair = size_t(number % 100) * 2;
        number /= 100;
        *--end = kPairs[pair + 1];
        *--end = kPairs[pair];
    }
    if (number >= 10) {
        *--end = kPairs[number * 2 + 1];
        *--end = kPairs[number * 2];
    } else {
        *--end = char('0' + number);
    }
    return end;
}

// The two hexadecimal digits of every byte, so that a frame's hash is
// written a byte at a time.
struct HexPairs {
    char digits[512] = {};
    constexpr HexPairs() {
        const char hex[] = "0123456789abcdef";
        for (int byte = 0; byte < 256; ++byte) {
            digits[2 * byte] = hex[byte >> 4];
            digits[2 * byte + 1] = hex[byte & 0xF];
        }
    }
};
constexpr HexPairs kHexPairs;

// Writes the frame line of the size bytes at body backwards, ending at end
// (kMaxFrameLine bytes of room before it); returns where it begins.
constexpr size_t kMaxFrameLine = sizeof kFrameStart - 1 + 2 * 21 + 8 + 1;
char* FrameLineBefore(char* end, uint64_t sequence, const char* body, size_t size) {
    uint32_t hash = uint32_t(RecordHash(body, size));
    char* at = end;
    *--at = '\n';
    for (int i = 0; i < 4; ++i, hash >>= 8) {
        at -= 2;
        std::memcpy(at, &kHexPairs.digits[2 * (hash & 0xFF)], 2);
    }
    *--at = ' ';
    at = DigitsBefore(at, uint64_t(size));
    *--at = ' ';
    at = DigitsBefore(at, sequence);
    at -= sizeof kFrameStart - 1;
    std::memcpy(at, kFrameStart, sizeof kFrameStart - 1);
    return at;
}

constexpr size_t kHeaderSize = sizeof kHeaderStart - 1 + 16 + 2;
static_assert(kHeaderSize + kMaxFrameLine <= kFrameRoom, "a header and a frame fit in the room before a record");

}  // namespace

void AppendFrame(std::string& out, uint64_t sequence, const std::string& body) {
    char line[kMaxFrameLine];
    char* const end = line + sizeof line;
    const char* const start = FrameLineBefore(end, sequence, body.data(), body.size());
    out.append(start, size_t(end - start));
}

size_t FrameInPlace(std::string& text, size_t bodyStart, uint64_t sequence, const uint64_t* hiveHash) {
    char* const data = &text[0];
    size_t start =
        size_t(FrameLineBefore(data + bodyStart, sequence, data + bodyStart, text.size() - bodyStart) - data);
    if (hiveHash != nullptr) {
        const std::string header = Header(*hiveHash);
        start -= header.size();
        std::memcpy(&text[start], header.data(), header.size());
    }
    return start;
}

bool ScanLog(const std::string& bytes, size_t offset, uint64_t hiveHash, uint64_t sequence, size_t firstLine,
             Scan& scan, std::string& why, size_t& line) {
    scan = Scan();
    scan.sequence = sequence;
    size_t pos = 0;
    size_t lineAt = firstLine;  // the line pos is at
    if (offset == 0) {
        const std::string header = Header(hiveHash);
        if (bytes.size() < header.size()) {
            // Not yet begun (a writer killed in its first write), or another
            // hive's: nothing applies either way.
            scan.old = true;
            scan.halfTail = !bytes.empty();
            return true;
        }
        if (bytes[0] == '\0') {
            // Zero bytes where a header was to be: a new log whose data a lost
            // machine never wrote. Not begun, like an empty one.
            scan.old = true;
            return true;
        }
        if (bytes.compare(0, header.size(), header) != 0) {
            // Another hive's log, or one of an earlier form: old, not damaged,
            // as long as it is registry text at all.
            if (bytes.compare(0, std::strlen(kHeaderStart), kHeaderStart) != 0) {
                why = "not a log of the registry (no \"REGEDIT4\" and \"; log\" header)";
                line = firstLine;
                return false;
            }
            scan.old = true;
            return true;
        }
        pos = header.size();
        lineAt += 3;
        scan.whole = pos;
        scan.lines = 3;
    }
    while (pos < bytes.size()) {
        const size_t lineEnd = bytes.find('\n', pos);
        if (lineEnd == std::string::npos) {
            // A frame line the file ends inside: half written, if it is the
            // start of one.
            const size_t have = bytes.size() - pos;
            const size_t prefix = std::min(have, sizeof kFrameStart - 1);
            if (bytes.compare(pos, prefix, kFrameStart, prefix) == 0) {
                scan.halfTail = true;
                return true;
            }
            why = "not a record's line";
            line = lineAt;
            return false;
        }
        size_t at = pos + sizeof kFrameStart - 1;
        uint64_t number = 0;
        uint64_t length = 0;
        uint64_t hash = 0;
        if (bytes.compare(pos, sizeof kFrameStart - 1, kFrameStart) != 0 ||
            !ReadNumber(bytes, at, lineEnd, ' ', number) || !ReadNumber(bytes, at, lineEnd, ' ', length) ||
            !ReadHex(bytes, at, lineEnd, 8, hash)) {
            why = "not a record's line (\"; record <sequence> <length> <hash>\")";
            line = lineAt;
            return false;
        }
        const size_t body = lineEnd + 1;
        if (length > bytes.size() - body) {
            scan.halfTail = true;  // the file ends inside the record
            return true;
        }
        if (number != scan.sequence + 1) {
            why =
                "record " + std::to_string(number) + " where record " + std::to_string(scan.sequence + 1) + " belongs";
            line = lineAt;
            return false;
        }
        if (RecordHash(bytes.data() + body, size_t(length)) != hash) {
            why = "record " + std::to_string(number) + " does not match its hash";
            line = lineAt;
            return false;
        }
        pos = body + size_t(length);
        lineAt += 1 + CountLines(bytes, body, pos);
        scan.sequence = number;
        scan.whole = pos;
        scan.lines = lineAt - firstLine;
    }
    return true;
}

std::optional<Problem> CheckHiveFiles(const std::string& hivePath) {
    const std::string hiveName = "registry.reg";
    const std::string logName = "registry.reg.log";
    std::string hive;
    platform::OpenStatus status = platform::OpenStatus::kMissing;
    std::string why;
    if (!ReadAll(hivePath, hive, status, why)) {
        if (status == platform::OpenStatus::kMissing) return std::nullopt;
        return Problem{hiveName, 0, why};
    }
    regtext::Document document;
    size_t line = 0;
    if (!regtext::Parse(hive, document, why, line)) return Problem{hiveName, line, "does not parse: " + why};
    for (const char* beside : {".lock", ".log"}) {
        const std::optional<std::string> refused = RefusedFile(hivePath + beside);
        if (refused) return Problem{hiveName + beside, 0, *refused};
    }
    std::string log;
    if (!ReadAll(hivePath + ".log", log, status, why)) {
        if (status == platform::OpenStatus::kMissing) return std::nullopt;
        return Problem{logName, 0, why};
    }
    Scan scan;
    if (!ScanLog(log, 0, Hash(hive), 0, 1, scan, why, line)) return Problem{logName, line, why};
    if (scan.old) return std::nullopt;
    // The whole records are registry text as they stand: their frames are
    // comments and their lines the log's lines.
    if (!regtext::Parse(log.substr(0, scan.whole), document, why, line)) {
        return Problem{logName, line, "does not parse: " + why};
    }
    return std::nullopt;
}

std::optional<uint64_t> LockWaitMilliseconds(const std::optional<std::string>& text, std::string& why) {
    if (!text || text->empty()) return kDefaultLockWaitMs;
    return platform::ParseBoundedNumber("KRU_REGISTRY_LOCK_WAIT_MS", *text, kMaxLockWaitMs, why);
}

std::optional<std::string> RegistryKnobProblem() {
    std::string why;
    if (LockWaitMilliseconds(platform::GetEnv("KRU_REGISTRY_LOCK_WAIT_MS"), why)) return std::nullopt;
    return why;
}

}  // namespace kru::hivelog
