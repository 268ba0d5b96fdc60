// tovra-cli convert [--type KEY] INPUT OUTPUT
//
// Converts one member file with the library's conversion (the same as its exports). The direction
// comes from the input's extension (.qx2 converts to QX3, .qx3 to QX2, case ignored); the file type
// from the input's name, which must end in vyn_<key>.qx2 or vyn_<key>.qx3 as in an archive, unless
// --type names it.
#include "Commands.h"

#include "tovra/convert/ConvertFile.h"
#include "tovra/filetypes/FileTypes.h"
#include "tovra/fs/AtomicFile.h"
#include "tovra/fs/File.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include "ConsoleStop.h"
#endif

namespace tovra::cli
{
namespace
{

const char* const kCommand = "convert";

// SIGINT, SIGTERM and SIGHUP (the terminal closing) stop a conversion at its next line; the
// library then removes the incomplete output.
std::atomic<bool> g_bStopRequested{false};
volatile std::sig_atomic_t g_nStopSignal = 0;

extern "C" void OnStopSignal(int nSignal)
{
    g_nStopSignal = nSignal;
    g_bStopRequested.store(true, std::memory_order_relaxed);
}

#if defined(_WIN32)
// Ctrl-C, Ctrl-Break and the console closing; g_nStopSignal holds the console event + 1.
extern "C" void OnConsoleStop(int nEvent)
{
    OnStopSignal(nEvent + 1);
}

class CStopSignals
{
  public:
    CStopSignals() : m_console(OnConsoleStop)
    {
        g_bStopRequested.store(false);
        g_nStopSignal = 0;
    }

  private:
    CConsoleStop m_console;
};

const char* SignalName(int nSignal)
{
    return nSignal > 0 ? ConsoleEventName(nSignal - 1) : "a console event";
}
#else
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Catches the stop signals while it lives; puts the previous handlers back.
class CStopSignals
{
  public:
    CStopSignals()
    {
        g_bStopRequested.store(false);
        g_nStopSignal = 0;
        struct sigaction action
        {
        };
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        {
            sigaction(kStopSignals[i], &action, &m_previous[i]);
        }
    }
    CStopSignals(const CStopSignals&)            = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;
    ~CStopSignals()
    {
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        {
            sigaction(kStopSignals[i], &m_previous[i], nullptr);
        }
    }

  private:
    struct sigaction m_previous[std::size(kStopSignals)] = {};
};

const char* SignalName(int nSignal)
{
    switch (nSignal)
    {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}
#endif

std::string ErrnoText(int nErrno)
{
    return std::generic_category().message(nErrno);
}

// The one-line message for a conversion that did not complete, naming the file concerned.
std::string Explain(const convert::ConvertResult& result, const std::string& strInput,
                    const std::string& strOutput, bool bStaged)
{
    std::error_code error;
    const bool bOutputLeft    = std::filesystem::exists(strOutput, error);
    const std::string strLeft = !bOutputLeft ? " (no incomplete output was left)"
                                : bStaged    ? " (" + strOutput + " was left as it was)"
                                             : "";
    switch (result.status)
    {
    case convert::Status::InputOpenFailed:
        return "cannot read " + strInput + ": " + ErrnoText(result.nErrno);
    case convert::Status::InputNotRegular:
        return "cannot read " + strInput + ": " +
               (result.nErrno == EISDIR ? "it is a folder" : "it is not a regular file");
    case convert::Status::SameFile:
        return strInput + " and " + strOutput + " are the same file";
    case convert::Status::OutputOpenFailed:
        return "cannot write " + strOutput + ": " + ErrnoText(result.nErrno);
    case convert::Status::ReadFailed:
        return "reading " + strInput + " failed: " + ErrnoText(result.nErrno) + strLeft;
    case convert::Status::WriteFailed:
        return "writing " + strOutput + " failed: " + ErrnoText(result.nErrno) + strLeft;
    case convert::Status::Cancelled:
        return std::string("stopped by ") + SignalName(g_nStopSignal) + " before the end of " +
               strInput + strLeft;
    default:
        return "converting " + strInput + " to " + strOutput +
               " failed: " + convert::DescribeResult(result);
    }
}

void RunConvert(const std::string& strType, const std::string& strInput,
                const std::string& strOutput)
{
    Format inputFormat = Format::Qx3;
    if (!FindFormat(strInput.c_str(), inputFormat))
    {
        Fail(kCommand,
             "cannot tell the direction of " + strInput + ": its name must end in .qx2 or .qx3",
             kExitUsage);
    }
    const Direction direction = DirectionFrom(inputFormat);
    int nFileType             = kNoFileType;
    if (!strType.empty())
    {
        nFileType = FindFileTypeByKey(strType.c_str());
    }
    else
    {
        nFileType = FindFileType(inputFormat, strInput.c_str());
        if (nFileType == kNoFileType)
        {
            Fail(kCommand,
                 "cannot tell the file type of " + strInput +
                     " from its name (vyn_<key>.qx2 or vyn_<key>.qx3); give --type",
                 kExitUsage);
        }
    }
    if (!HasConversion(nFileType, direction))
    {
        Fail(kCommand,
             std::string(FileTypeKey(nFileType)) + " files cannot be converted to " +
                 FormatName(OutputFormatOf(direction)) + ": " + strInput,
             kExitFailed);
    }

    // A regular OUTPUT (or a new one) is written under a temporary name beside it and renamed over
    // it only when the conversion is complete, so a failed or stopped conversion never costs the
    // user an OUTPUT that was there before. A device or FIFO is written directly, as is everything
    // on Windows, where the library opens its paths in the system code page.
    // The stop signals are caught before the temporary file exists, so a signal can never leave it
    // behind.
    CStopSignals signals;
    std::optional<fs::CAtomicFile> staged;
#if !defined(_WIN32)
    std::string strTarget               = strOutput;
    const fs::Result<fs::FileInfo> link = fs::LinkInfo(strOutput);
    if (link && link.value().kind == fs::FileKind::SymbolicLink)
    {
        // The file the link leads to is replaced, not the link.
        std::error_code error;
        strTarget = std::filesystem::weakly_canonical(strOutput, error).string();
    }
    const fs::Result<fs::FileInfo> target = fs::PathInfo(strTarget);
    if (!target || target.value().kind == fs::FileKind::Regular)
    {
        if (fs::IsSameFile(strInput, strTarget))
        {
            Fail(kCommand, strInput + " and " + strOutput + " are the same file", kExitFailed);
        }
        fs::AtomicFileOptions atomic;
        atomic.replace = fs::ReplacePolicy::ReplaceRegularFile;
        atomic.bSync   = false; // as the direct write: a finished conversion is not fsynced
        fs::Result<fs::CAtomicFile> file = fs::CAtomicFile::Create(strTarget, atomic);
        if (!file)
        {
            Fail(kCommand, "cannot write " + strOutput + ": " + file.status().reason(),
                 kExitFailed);
        }
        staged.emplace(std::move(file.value()));
    }
#endif
    const std::string strWrite = staged ? staged->TempPath() : strOutput;

    convert::ConvertOptions options;
    options.pCancel = &g_bStopRequested;
    // The library takes paths in the system code page; the arguments are UTF-8.
    const fs::Result<std::string> input = fs::SystemCodePagePath(strInput);
    const fs::Result<std::string> write = fs::SystemCodePagePath(strWrite);
    if (!input || !write)
        Fail(kCommand, !input ? input.reason() : write.reason(), kExitFailed);
    const convert::ConvertResult result =
        convert::ConvertFile(nFileType, direction, input->c_str(), write->c_str(), options);
    if (result.status != convert::Status::Completed)
    {
        if (staged)
        {
            staged->Discard();
        }
        Fail(kCommand, Explain(result, strInput, strOutput, staged.has_value()), kExitFailed);
    }
    if (staged)
    {
        if (const fs::Status committed = staged->Commit(); !committed)
        {
            Fail(kCommand,
                 "cannot put the converted file in place as " + strOutput + ": " +
                     committed.reason(),
                 kExitFailed);
        }
    }
}

} // namespace

void AddConvertCommand(CLI::App& app)
{
    CLI::App* pCommand = app.add_subcommand(
        kCommand, "Convert one member file between QX2 and QX3 (direction from INPUT's extension)");
    auto pType  = std::make_shared<std::string>();
    auto pInput = std::make_shared<std::string>();
    auto pOut   = std::make_shared<std::string>();
    std::vector<std::string> keys;
    for (const FileTypeEntry& entry : FileTypeTable)
    {
        keys.emplace_back(entry.pszKey);
    }
    pCommand->add_option("--type", *pType, "file type key, when INPUT's name does not give it")
        ->check(CLI::IsMember(keys));
    pCommand->add_option("INPUT", *pInput, "member file to read (.qx2 or .qx3)")->required();
    pCommand->add_option("OUTPUT", *pOut, "file to write (created or replaced)")->required();
    pCommand->callback([pType, pInput, pOut]() { RunConvert(*pType, *pInput, *pOut); });
}

} // namespace tovra::cli
