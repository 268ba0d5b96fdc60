// A private temporary folder for one test, removed with its content afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tovra::core::testing
{

// The folder lives exactly as long as the object, and `m_strPath` stays empty when it could not be
// made.
class CTempDir
{
  public:
    CTempDir()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tovra-core-XXXXXX").string();
        // mkdtemp replaces the six X in place, so it needs the writable string; the path is kept
        // only on success.
        if (::mkdtemp(pattern.data()))
            m_strPath = pattern;
    }
    ~CTempDir()
    {
        // With an error_code, remove_all reports a failed removal instead of throwing out of the
        // destructor.
        std::error_code ec;
        if (!m_strPath.empty())
            std::filesystem::remove_all(m_strPath, ec);
    }
    // Two copies would share one path, and the first to go would delete the folder of the other.
    CTempDir(const CTempDir&)            = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    [[nodiscard]] const std::string& Path() const { return m_strPath; }
    [[nodiscard]] std::string operator/(const std::string& name) const
    {
        return m_strPath + "/" + name;
    }

  private:
    std::string m_strPath;
};

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

} // namespace tovra::core::testing
