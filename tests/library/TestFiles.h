// Small helpers of the library tests: a private temporary folder and whole-file reads and writes.
#ifndef TOVRA_TESTS_LIBRARY_TESTFILES_H
#define TOVRA_TESTS_LIBRARY_TESTFILES_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tovra::test
{

// A folder of its own under the system's temporary folder, removed with everything in it.
class CTempDir
{
  public:
    CTempDir()
    {
        std::string strTemplate =
            (std::filesystem::temp_directory_path() / "tovra-lib-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs a writable string; the
        // finished name is stored only once the folder exists.
        if (::mkdtemp(strTemplate.data()) == nullptr)
        {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = strTemplate;
    }
    // A copy would name the same folder, and the first destructor to run would remove it under the
    // other object.
    CTempDir(const CTempDir&)            = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    ~CTempDir()
    {
        // The error is dropped here, because an exception leaving a destructor would end the test
        // program.
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }

    [[nodiscard]] std::string operator/(const std::string& strName) const
    {
        return (m_path / strName).string();
    }
    [[nodiscard]] const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

inline std::string ReadFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    if (!in)
    {
        throw std::runtime_error("cannot read " + strPath);
    }
    std::ostringstream text;
    // For an empty file this insertion sets the fail bit on text, but str() still gives the empty
    // string.
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& strPath, const std::string& strData)
{
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    out.write(strData.data(), static_cast<std::streamsize>(strData.size()));
    if (!out)
    {
        throw std::runtime_error("cannot write " + strPath);
    }
}

inline bool Exists(const std::string& strPath)
{
    // The link itself is looked at, not its target, so a dangling symbolic link counts as
    // existing.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(strPath, error));
}

} // namespace tovra::test

#endif // TOVRA_TESTS_LIBRARY_TESTFILES_H
