#include "tests/sync/camera_info_calls.h"

namespace kru::test {

CameraInfoCalls::CameraInfoCalls() = default;
CameraInfoCalls::~CameraInfoCalls() = default;
bool CameraInfoCalls::counting() const { return false; }
int CameraInfoCalls::constructed() const { return 0; }
int CameraInfoCalls::destroyed() const { return 0; }

}  // namespace kru::test
