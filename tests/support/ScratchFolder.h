// SPDX-License-Identifier: MIT
#pragma once
// A folder of a test's own under the system's temporary folder: made new and
// empty, and removed with all it holds when the object goes, even where the
// test took away the permissions of a folder or file inside it. A fixture
// holds one and checks made() in SetUp().

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace sg::testing {

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix = "sinegraph-test")
    {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / (prefix + "-XXXXXX")).string();
        if (error)
            m_error = "no temporary folder: " + error.message();
        else if (!::mkdtemp(pattern.data()))
            m_error = "mkdtemp " + pattern + ": " + std::strerror(errno);
        else
            m_folder = pattern;
    }
    ~ScratchFolder()
    {
        if (m_folder.empty())
            return;
        // Folders a test locked are opened again, so that everything goes.
        std::error_code error;
        const auto openAgain = [&error](const std::filesystem::path& folder) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
        };
        openAgain(m_folder);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder, error)) {
            if (entry.is_directory(error) && !entry.is_symlink(error))
                openAgain(entry.path());
        }
        std::filesystem::remove_all(m_folder, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool made() const { return !m_folder.empty(); }
    // Why the folder could not be made.
    const std::string& error() const { return m_error; }

    const std::string& folder() const { return m_folder; }
    std::string path(const std::string& name) const { return m_folder + "/" + name; }

private:
    std::string m_folder;
    std::string m_error;
};

// The bytes of the file at path; none if it cannot be read.
inline std::vector<std::uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

} // namespace sg::testing
