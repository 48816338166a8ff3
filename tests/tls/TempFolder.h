// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace Vixora::Testing {

class TempFolder {
public:
    // Makes the folder and, inside it, the subfolder `sub` when one is named.
    explicit TempFolder(const std::string& sub = "") {
        std::string pattern = (std::filesystem::temp_directory_path() / "vx-tls-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
        if (!sub.empty()) {
            std::filesystem::create_directories(m_path / sub);
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace Vixora::Testing
