// The settings file of the converter: where it lies, what is read with which default, what is
// written at close under which condition and in which order.
//
// The file is a plain INI file (sections in brackets, one "key=value" line per key) that behaves
// like the Windows profile functions: section and key names match ignoring ASCII case, a key that
// exists is replaced on its own line, a new key goes to the end of its section, a new section to
// the end of the file, every other line (comments, unknown sections and keys) is kept as it was,
// and values are neither escaped nor expanded. Values read are cut to 1023 bytes of the file.
// Texts are UTF-8 in the program. On Linux the file holds them as they are; on Windows a value
// stands in the file in the system code page, as Windows programs' profile functions write it (one
// that code page cannot express stays UTF-8), and a value read that is not valid UTF-8 is taken
// as code page text.
#pragma once

#include <memory>
#include <string>

#include "tovra/core/Paths.h"

namespace tovra::core
{

class CArchiveList;

// The three profile calls the settings code needs.
class ISettingsStore
{
  public:
    virtual ~ISettingsStore() = default;

    // The stored value of section/key, or strDefault when the file, the section or the key is
    // missing; either is cut to 1023 bytes.
    virtual std::string ReadString(const std::string& strSection, const std::string& strKey,
                                   const std::string& strDefault) = 0;
    // The stored value read as a decimal integer (leading blanks and a sign allowed, reading stops
    // at the first non-digit, so a text that is not a number reads 0); nDefault when missing.
    virtual int ReadInt(const std::string& strSection, const std::string& strKey, int nDefault) = 0;
    // Writes section/key = strValue. False (with nothing changed) when the file cannot be written.
    virtual bool WriteString(const std::string& strSection, const std::string& strKey,
                             const std::string& strValue) = 0;
};

// The INI file at one path. Every call reads the file anew, every write rewrites it whole (through
// a temporary file renamed into place, so a failed write leaves the old file), creating its folder
// when needed.
class CIniFileStore final : public ISettingsStore
{
  public:
    explicit CIniFileStore(std::string strPath);

    std::string ReadString(const std::string& strSection, const std::string& strKey,
                           const std::string& strDefault) override;
    int ReadInt(const std::string& strSection, const std::string& strKey, int nDefault) override;
    bool WriteString(const std::string& strSection, const std::string& strKey,
                     const std::string& strValue) override;

    [[nodiscard]] const std::string& Path() const { return m_strPath; }

  private:
    std::string m_strPath;
};

// Longest value a read gives back (the profile functions read into 1024-byte buffers).
constexpr std::size_t kMaxProfileValue = 1023;

// The settings file of the program at strProgramPath (empty: the running program's own file),
// named after its base name without the extension ("tovra" gives "tovra.ini"):
// - Linux: $XDG_CONFIG_HOME/tovra/<name>.ini, $XDG_CONFIG_HOME defaulting to ~/.config.
// - Windows: beside the program file when this user can create files in its folder (a portable
//   copy), else %APPDATA%\tovra\<name>.ini (an installed copy; the folder tovra is made by the
//   first write).
std::string MakeIniPath(const std::string& strProgramPath = {});

// The user's desktop folder, or empty text when it cannot be found:
// - Linux: XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Desktop when that folder
//   exists.
// - Windows: the shell's known folder of the desktop (not created when missing), as UTF-8.
std::string GetDesktopPath();

// The settings of the main dialog. The dialog owns one; it reads them once at set-up and writes
// them once at close.
class CConverterSettings
{
  public:
    // Settings in the INI file at strIniPath (normally MakeIniPath()).
    explicit CConverterSettings(std::string strIniPath);
    // Settings in any store (tests); strIniPath is only kept in m_strIniPath.
    CConverterSettings(std::unique_ptr<ISettingsStore> pStore, std::string strIniPath);

    // OUTPUT/PATH with GetDesktopPath() as default; also kept in m_strOutputPath.
    std::string LoadOutputPath();
    // OPTION/COMPRESS with default 1; a stored text that is not a number reads 0.
    int LoadCompressOption();
    // INPUT/PATH with empty text as default; also kept in m_strInputPath.
    std::string LoadInputPath();

    // The close sequence writes these in this order: SaveOutputPath, SaveInputPath,
    // SaveCompressOption. Write failures are not acted on.
    // m_strOutputPath = strEditText; written as OUTPUT/PATH unless empty.
    void SaveOutputPath(const std::string& strEditText);
    // The folder (GetFolderOfPath) of the last row's path, whatever its check state, as
    // INPUT/PATH; nothing when the list is empty or the last path is empty.
    void SaveInputPath(const CArchiveList& list);
    // "%d" of the check state as OPTION/COMPRESS, always.
    void SaveCompressOption(int nCheckState);

    std::string m_strOutputPath;
    std::string m_strInputPath;
    std::string m_strIniPath;

  private:
    std::unique_ptr<ISettingsStore> m_pStore;
};

} // namespace tovra::core
