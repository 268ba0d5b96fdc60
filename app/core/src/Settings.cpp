// The settings file: a small INI reader and writer with the behaviour of the Windows profile
// functions, and the converter's three settings on top of it.
//
// We keep our own INI code rather than a configuration library: what the profile functions do
// (keys replaced on their own line, every other line kept byte for byte, new sections at the end,
// no escaping, no expansion, values cut to 1023 bytes) is a few dozen lines, and core then builds
// with nothing but the standard library and the file layer.
#include "tovra/core/Settings.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "tovra/core/ArchiveList.h"
#include "tovra/fs/AtomicFile.h"
#include "tovra/fs/Folder.h"
#include "tovra/text/Ascii.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace tovra::core
{

namespace
{

std::string_view Trim(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b)
{
    return text::EqualsIgnoringCase(a, b);
}

// One line of the file with its own line ending, so that an untouched line is written back as it
// was read.
struct IniLine
{
    std::string text; // without the line ending
    std::string eol;  // "\r\n", "\n" or "" (last line without one)
};

std::vector<IniLine> ReadLines(const std::string& strPath, bool& bExists)
{
    std::vector<IniLine> lines;
    // The path is UTF-8 (on Windows the wide name is opened, whatever the code page).
    std::ifstream in(std::filesystem::u8path(strPath), std::ios::binary);
    bExists = static_cast<bool>(in);
    if (!in)
        return lines;
    std::ostringstream all;
    all << in.rdbuf();
    const std::string content = all.str();
    std::size_t pos           = 0;
    while (pos < content.size())
    {
        const std::size_t nl = content.find('\n', pos);
        IniLine line;
        if (nl == std::string::npos)
        {
            line.text = content.substr(pos);
            pos       = content.size();
        }
        else
        {
            line.text = content.substr(pos, nl - pos);
            line.eol  = "\n";
            pos       = nl + 1;
        }
        if (!line.text.empty() && line.text.back() == '\r')
        {
            line.text.pop_back();
            line.eol = line.eol.empty() ? "\r" : "\r\n";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// The name of a section header line ("[OUTPUT]"), or false.
bool SectionName(const std::string& strLine, std::string_view& name)
{
    const std::string_view text = Trim(strLine);
    if (text.size() < 2 || text.front() != '[')
        return false;
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos)
        return false;
    name = Trim(text.substr(1, close - 1));
    return true;
}

// The key and value of a "key=value" line, or false (comments, blank lines, other text).
bool KeyValue(const std::string& strLine, std::string_view& key, std::string_view& value)
{
    const std::string_view text    = strLine;
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty() || trimmed.front() == ';')
        return false;
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        return false;
    key   = Trim(text.substr(0, eq));
    value = Trim(text.substr(eq + 1));
    return true;
}

// Where a section and a key lie in the lines.
struct Found
{
    bool bSection       = false;
    std::size_t nHeader = 0; // index of the section's header line
    std::size_t nLast   = 0; // index of the section's last non-blank line
    bool bKey           = false;
    std::size_t nKey    = 0;
    std::string value;
};

Found Find(const std::vector<IniLine>& lines, const std::string& strSection,
           const std::string& strKey)
{
    Found found;
    bool bInside = false;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        std::string_view name;
        if (SectionName(lines[i].text, name))
        {
            if (found.bSection && bInside)
                break; // the first section of that name is the one used
            bInside = SameName(name, strSection);
            if (bInside)
            {
                found.bSection = true;
                found.nHeader  = i;
                found.nLast    = i;
            }
            continue;
        }
        if (!bInside)
            continue;
        if (!Trim(lines[i].text).empty())
            found.nLast = i;
        std::string_view key;
        std::string_view value;
        if (!found.bKey && KeyValue(lines[i].text, key, value) && SameName(key, strKey))
        {
            found.bKey  = true;
            found.nKey  = i;
            found.value = std::string(value);
        }
    }
    return found;
}

std::string Cut(std::string text)
{
    if (text.size() > kMaxProfileValue)
        text.resize(kMaxProfileValue);
    return text;
}

#if defined(_WIN32)

// The lines of a file that Windows programs write end in CR LF.
constexpr const char* kNewFileEol = "\r\n";

std::string Utf8Of(const wchar_t* text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string narrow(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    narrow.pop_back(); // the terminator
    return narrow;
}

bool IsUtf8(const std::string& text)
{
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                 static_cast<int>(text.size()), nullptr, 0) > 0;
}

std::wstring WideOf(const std::string& text, UINT codePage)
{
    const int size  = static_cast<int>(text.size());
    const int count = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count > 0 ? count : 0), L'\0');
    if (count > 0)
        ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), count);
    return wide;
}

// Values stand in the file in the system code page, as the profile functions of Windows programs
// write them, so a settings file of an earlier program reads right and ours reads right in it;
// inside they are UTF-8. A value that is valid UTF-8 (ASCII among them) is read as such, and a
// value the code page cannot express is written in UTF-8.
std::string ValueFromFile(const std::string& bytes)
{
    if (bytes.empty() || IsUtf8(bytes))
        return bytes;
    return Utf8Of(WideOf(bytes, CP_ACP).c_str());
}

std::string ValueToFile(const std::string& utf8)
{
    if (utf8.empty() || ::GetACP() == CP_UTF8 || !IsUtf8(utf8))
        return utf8;
    const std::wstring wide = WideOf(utf8, CP_UTF8);
    const int size          = static_cast<int>(wide.size());
    BOOL bLossy             = FALSE;
    const int count         = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size,
                                                    nullptr, 0, nullptr, &bLossy);
    if (count <= 0 || bLossy)
        return utf8;
    std::string ansi(static_cast<std::size_t>(count), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, ansi.data(), count,
                          nullptr, nullptr);
    // Code page text that is valid UTF-8 as well would read back as other characters.
    return ansi == utf8 || !IsUtf8(ansi) ? ansi : utf8;
}

// The path of one of the shell's known folders as UTF-8, or empty text when the shell cannot say.
std::string KnownFolderPath(REFKNOWNFOLDERID id, DWORD flags)
{
    PWSTR pPath          = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(id, flags, nullptr, &pPath);
    std::string path     = SUCCEEDED(result) && pPath != nullptr ? Utf8Of(pPath) : std::string();
    ::CoTaskMemFree(pPath); // also when the call failed, as the shell asks
    return path;
}

#else

constexpr const char* kNewFileEol = "\n";

// Values are the file's bytes: UTF-8 on Linux.
std::string ValueFromFile(const std::string& bytes)
{
    return bytes;
}

std::string ValueToFile(const std::string& text)
{
    return text;
}

std::string EnvOrEmpty(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string ConfigHome()
{
    const std::string config = EnvOrEmpty("XDG_CONFIG_HOME");
    if (!config.empty() && config.front() == '/')
        return config;
    return EnvOrEmpty("HOME") + "/.config";
}

#endif

} // namespace

CIniFileStore::CIniFileStore(std::string strPath) : m_strPath(std::move(strPath)) {}

std::string CIniFileStore::ReadString(const std::string& strSection, const std::string& strKey,
                                      const std::string& strDefault)
{
    bool bExists      = false;
    const Found found = Find(ReadLines(m_strPath, bExists), strSection, strKey);
    return found.bKey ? ValueFromFile(Cut(found.value)) : Cut(strDefault);
}

int CIniFileStore::ReadInt(const std::string& strSection, const std::string& strKey, int nDefault)
{
    bool bExists      = false;
    const Found found = Find(ReadLines(m_strPath, bExists), strSection, strKey);
    if (!found.bKey)
        return nDefault;
    const std::string text = Cut(found.value);
    std::size_t i          = 0;
    bool bNegative         = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    {
        bNegative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            value = INT_MAX;
    }
    return static_cast<int>(bNegative ? -value : value);
}

bool CIniFileStore::WriteString(const std::string& strSection, const std::string& strKey,
                                const std::string& strValue)
{
    // A line break would make the rest of the value a line of its own.
    const std::string value = ValueToFile(strValue.substr(0, strValue.find_first_of("\r\n")));

    bool bExists               = false;
    std::vector<IniLine> lines = ReadLines(m_strPath, bExists);
    std::string eol            = kNewFileEol;
    for (const IniLine& line : lines)
    {
        if (!line.eol.empty())
        {
            eol = line.eol;
            break;
        }
    }
    const Found found = Find(lines, strSection, strKey);
    if (found.bKey)
    {
        std::string_view key;
        std::string_view old;
        KeyValue(lines[found.nKey].text, key, old);
        lines[found.nKey].text = std::string(key) + "=" + value;
    }
    else
    {
        if (!lines.empty() && lines.back().eol.empty())
            lines.back().eol = eol;
        const IniLine keyLine{strKey + "=" + value, eol};
        if (found.bSection)
        {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(found.nLast + 1), keyLine);
        }
        else
        {
            lines.push_back(IniLine{"[" + strSection + "]", eol});
            lines.push_back(keyLine);
        }
    }

    const std::string folder = GetFolderOfPath(m_strPath);
    if (!folder.empty() && !fs::MakeFolders(folder).ok())
        return false;
    // A file that readers see whole or not at all; an existing file keeps its permissions, and a
    // symbolic link in its place is replaced by the new file, as a rename does.
    fs::AtomicFileOptions options;
    options.replace                         = fs::ReplacePolicy::ReplaceAnything;
    const fs::Result<fs::FileInfo> existing = fs::PathInfo(m_strPath);
    options.permissions = bExists && existing.ok() ? existing->permissions : 0644U;
    std::string content;
    for (const IniLine& line : lines)
        content += line.text + line.eol;
    return fs::WriteFileAtomically(m_strPath, content, options).ok();
}

std::string MakeIniPath(const std::string& strProgramPath)
{
    std::string program = strProgramPath;
    if (program.empty())
    {
        const fs::Result<std::string> self = fs::ExecutablePath();
        program                            = self.ok() && !self->empty() ? *self : "tovra";
    }
    const PathParts parts    = SplitPath(program);
    const std::string strIni = parts.base + ".ini";
#if defined(_WIN32)
    // A copy in a folder this user can write to (unpacked from the zip, on a stick) is a portable
    // copy and keeps its settings beside itself. An installed copy (Program Files, where only an
    // administrator writes) keeps them in the user's roaming application data. Only a file really
    // made and removed there tells: the folder's attributes and ACLs do not say it reliably.
    if (fs::CheckFolderWritable(parts.folder).ok())
        return parts.folder + strIni;
    const std::string appData = KnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE);
    if (appData.empty())
        return parts.folder + strIni; // nowhere better: the writes fail, the defaults apply
    return appData + "\\tovra\\" + strIni;
#else
    return ConfigHome() + "/tovra/" + strIni;
#endif
}

std::string GetDesktopPath()
{
#if defined(_WIN32)
    // The file-system folder behind the user's desktop, not created when it is missing.
    return KnownFolderPath(FOLDERID_Desktop, 0);
#else
    const std::string home = EnvOrEmpty("HOME");
    std::ifstream in(ConfigHome() + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line))
    {
        std::string_view key;
        std::string_view value;
        if (!KeyValue(line, key, value) || key != "XDG_DESKTOP_DIR")
            continue;
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.substr(0, 5) == "$HOME" && !home.empty())
            return home + std::string(value.substr(5));
        if (!value.empty() && value.front() == '/')
            return std::string(value);
    }
    if (home.empty())
        return {};
    const std::string desktop           = home + "/Desktop";
    const fs::Result<fs::FileInfo> info = fs::PathInfo(desktop);
    if (info.ok() && info->kind == fs::FileKind::Folder)
        return desktop;
    return {};
#endif
}

CConverterSettings::CConverterSettings(std::string strIniPath)
    : m_strIniPath(std::move(strIniPath)), m_pStore(std::make_unique<CIniFileStore>(m_strIniPath))
{
}

CConverterSettings::CConverterSettings(std::unique_ptr<ISettingsStore> pStore,
                                       std::string strIniPath)
    : m_strIniPath(std::move(strIniPath)), m_pStore(std::move(pStore))
{
}

std::string CConverterSettings::LoadOutputPath()
{
    m_strOutputPath = m_pStore->ReadString("OUTPUT", "PATH", GetDesktopPath());
    return m_strOutputPath;
}

int CConverterSettings::LoadCompressOption()
{
    return m_pStore->ReadInt("OPTION", "COMPRESS", 1);
}

std::string CConverterSettings::LoadInputPath()
{
    m_strInputPath = m_pStore->ReadString("INPUT", "PATH", "");
    return m_strInputPath;
}

void CConverterSettings::SaveOutputPath(const std::string& strEditText)
{
    m_strOutputPath = strEditText;
    if (!m_strOutputPath.empty())
        m_pStore->WriteString("OUTPUT", "PATH", m_strOutputPath);
}

void CConverterSettings::SaveInputPath(const CArchiveList& list)
{
    const int n = list.GetArchiveCount();
    if (n < 1)
        return;
    const std::string path = list.GetArchivePath(n - 1);
    if (path.empty())
        return;
    m_pStore->WriteString("INPUT", "PATH", GetFolderOfPath(path));
}

void CConverterSettings::SaveCompressOption(int nCheckState)
{
    m_pStore->WriteString("OPTION", "COMPRESS", std::to_string(nCheckState));
}

} // namespace tovra::core
