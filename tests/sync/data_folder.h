// A data folder of interface and camera files for the configuration-file
// library, named by PIXO_DATA_DIR while the object lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "explorer/launch/scoped_env.h"
#include "tests/support/scratch_folder.h"

namespace kru::test {

class DataFolder {
public:
    DataFolder() : environment_("PIXO_DATA_DIR", folder_.path()) {}
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    void Write(const std::string& name, const std::string& text) const { folder_.Write(name, text); }
    // A camera file that CameraInfo finds valid.
    void Camera(const std::string& name) const { Write(name, "[camera]\nkind = area\n"); }
    // An interface file of the given type with camera slot i naming cameras[i].
    void Interface(const std::string& name, uint32_t type, const std::vector<std::string>& cameras) const {
        std::string text = "[interface]\ntype = " + std::to_string(type) + "\nserial = 0x00A1B2C3\n";
        for (size_t i = 0; i < cameras.size(); ++i) {
            text += "[channel" + std::to_string(i) + "]\ncamera = " + cameras[i] + "\n";
        }
        Write(name, text);
    }
    const std::string& path() const { return folder_.path(); }

private:
    kru::test::ScratchFolder folder_;
    kru::launch::ScopedEnv environment_;
};

}  // namespace kru::test
