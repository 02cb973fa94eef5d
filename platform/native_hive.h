// The native registry's files as every reader sees them, on both targets:
// the log of changes beside the hive ("<hive>.log"), how a reader tells a
// whole record from a half one and a log made for this hive from an old
// one, and the check of a hive and its log that names the line at fault
// (consolux's check runs it natively and under Wine).
//
// A log is registry-editor text: "REGEDIT4", the line "; log <hash>" naming
// the hive it was made for by the hash of the hive's bytes, a blank line,
// then records. Each record is a line "; record <sequence> <length> <hash>"
// and then exactly length bytes: a key line (left out when the key is the
// one the record before named), its values and a blank line. Sequences
// count from 1; the hash (eight hexadecimal digits) is that of the
// record's bytes. A log whose header
// names another hive's hash is old: it is never applied, and the next
// change starts a new one. A record that the file ends inside is half
// written (a writer was killed or the disk was full): readers stop before
// it, and the next writer cuts it off under the hive's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kru::hivelog {

// The hash of bytes that a log's header and its records carry.
uint64_t Hash(const char* bytes, size_t size);
inline uint64_t Hash(const std::string& bytes) { return Hash(bytes.data(), bytes.size()); }

// The header of a log made for a hive whose bytes hash to hiveHash.
std::string Header(uint64_t hiveHash);
// Appends the line that frames a record of body (its bytes follow it).
void AppendFrame(std::string& out, uint64_t sequence, const std::string& body);

// The most bytes a frame line and a header take together.
constexpr size_t kFrameRoom = 96;
// Frames the record that text holds from bodyStart on, without moving it:
// the frame line is written into the kFrameRoom bytes before bodyStart and,
// when hiveHash is given, the header of a new log before it. Returns where
// the header or frame begins; what lies before it is not part of the log.
size_t FrameInPlace(std::string& text, size_t bodyStart, uint64_t sequence, const uint64_t* hiveHash);

// What a reader found in a log's bytes, read from some offset of the file.
struct Scan {
    bool old = false;       // made for another hive (or not yet begun): nothing applies
    size_t whole = 0;       // bytes of the header and the whole records from the offset
    bool halfTail = false;  // a half record (or header) follows them
    uint64_t sequence = 0;  // of the last whole record
    size_t lines = 0;       // lines of the whole part
};

// Scans bytes read from offset (0: the file's start, header included) for
// whole records following the one numbered sequence. False when the log is
// damaged: a line that is no record's frame, a record whose hash or
// sequence is wrong; why then says so and line says where (counted from
// firstLine, the line the bytes begin at).
bool ScanLog(const std::string& bytes, size_t offset, uint64_t hiveHash, uint64_t sequence, size_t firstLine,
             Scan& scan, std::string& why, size_t& line);

// A problem with the hive or its log, named as consolux names files.
struct Problem {
    std::string file;  // "registry.reg" or "registry.reg.log"
    size_t line = 0;   // 1-based; 0: the whole file
    std::string what;
};
// Checks the hive at hivePath and the log beside it as the native registry
// reads them: the first problem found, or none. A missing hive or log is no
// problem; an old log or a half record at the log's end neither.
std::optional<Problem> CheckHiveFiles(const std::string& hivePath);

// The registry's knob KRU_REGISTRY_LOCK_WAIT_MS: how long a change waits for
// another process's hold on the hive's lock, 10 seconds unless set, at most
// an hour. nullopt when the variable is set to anything else; why then says
// so in a line that names the variable.
std::optional<uint64_t> LockWaitMilliseconds(const std::optional<std::string>& text, std::string& why);
// The line that refuses the registry's knobs as the process environment
// holds them now; none when they are unset or in bounds.
std::optional<std::string> RegistryKnobProblem();

}  // namespace kru::hivelog
