// Counts the calls this test program makes of pixocfm's CameraInfo
// constructor and destructor while the object lives. On Windows the two
// import slots of the program's import table are pointed at counting
// forwarders; natively the calls are not counted (counting() false).
#pragma once

namespace kru::test {

class CameraInfoCalls {
public:
    CameraInfoCalls();
    ~CameraInfoCalls();
    CameraInfoCalls(const CameraInfoCalls&) = delete;
    CameraInfoCalls& operator=(const CameraInfoCalls&) = delete;

    bool counting() const;
    int constructed() const;
    int destroyed() const;
};

}  // namespace kru::test
