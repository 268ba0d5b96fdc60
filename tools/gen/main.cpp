// tovra-gen: writes synthetic member files of the 15 file types.
//
//   tovra-gen --type KEY --format qx2|qx3 (--records N | --bytes N) [--seed S]
//             [--content synthetic|realistic] -o FILE
//   tovra-gen --type all ... -o FOLDER
//
// With --type all the folder (made when missing) receives vyn_<key>.<ext> for every type. --bytes
// gives the number of whole records that fit in N bytes (at least one). --content realistic makes
// records that repeat from one to the next as real files do (dates, codes, names from small sets).
#include "gen/RealisticRecords.h"
#include "gen/SampleGenerator.h"

#include "tovra/filetypes/FileTypes.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace
{

using tovra::Format;

// Turns the two size options into one record count. The length is looked up per type and format,
// so the same byte size gives different counts for different types.
std::uint64_t RecordsFor(int nFileType, Format format, std::uint64_t nRecords, std::uint64_t nBytes)
{
    // Zero means --bytes was not given: the parser accepts only positive values for it, so 0 can
    // only be the initial value in main.
    if (nBytes == 0)
    {
        return nRecords;
    }
    const std::uint64_t nLength = tovra::tools::RecordLengthOf(nFileType, format);
    // The division rounds down, so the records never exceed nBytes unless the minimum of one
    // applies. With 300-byte records, 1000 bytes give 3 records; 200 bytes give 0, raised to 1,
    // and the records then take more than was asked.
    return std::max<std::uint64_t>(1, nBytes / nLength);
}

std::string MemberName(int nFileType, Format format)
{
    return tovra::MemberNameOf(nFileType, format);
}

// Both writers take the same arguments and report failure by returning false, after which main
// prints strError.
bool WriteFile(bool bRealistic, int nFileType, Format format, std::uint64_t nRecords,
               std::uint64_t nSeed, const std::string& strPath, std::string& strError)
{
    return bRealistic ? tovra::tools::WriteRealisticMemberFile(nFileType, format, nRecords, nSeed,
                                                               strPath, strError)
                      : tovra::tools::WriteMemberFile(nFileType, format, nRecords, nSeed, strPath,
                                                      strError);
}

} // namespace

// Exit codes: 0 on success, 1 when the folder or a file cannot be written or an exception arrives,
// 2 when the size is missing or the type key is unknown. Parse errors use the codes of CLI11.
int main(int argc, char** argv)
{
    CLI::App app{"Writes synthetic member files of the VYN file types (QX2 or QX3)", "tovra-gen"};
    std::string strType;
    std::string strFormat;
    std::uint64_t nRecords = 0;
    std::uint64_t nBytes   = 0;
    std::uint64_t nSeed    = 1;
    std::string strOutput;

    // The parser accepts any text here; an unknown key is only rejected by the lookup further
    // down.
    app.add_option("--type", strType, "file type key (kis, kyu, ket5, ... uma) or all")->required();
    app.add_option("--format", strFormat, "qx2 or qx3")
        ->required()
        ->check(CLI::IsMember({"qx2", "qx3"}, CLI::ignore_case));
    auto* pRecords = app.add_option("--records", nRecords, "number of records");
    auto* pBytes   = app.add_option("--bytes", nBytes, "approximate file size in bytes")
                       ->check(CLI::PositiveNumber);
    // Giving both sizes is a parse error. Giving neither is not, so that is tested after parsing.
    pRecords->excludes(pBytes);
    app.add_option("--seed", nSeed, "seed of the content (default 1)");
    std::string strContent = "synthetic";
    app.add_option("--content", strContent, "synthetic (default) or realistic records")
        ->check(CLI::IsMember({"synthetic", "realistic"}));
    app.add_option("-o,--output", strOutput, "output file, or folder with --type all")->required();

    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        // Help requests also arrive here as a ParseError; exit prints the fitting text and returns
        // 0 for them.
        return app.exit(e);
    }
    // Tests count() and not the values, so an explicit --records 0 passes as a given size.
    if (pRecords->count() == 0 && pBytes->count() == 0)
    {
        std::cerr << "tovra-gen: give --records or --bytes\n";
        return 2;
    }

    const Format format   = (strFormat == "qx3" || strFormat == "QX3") ? Format::Qx3 : Format::Qx2;
    const bool bRealistic = strContent == "realistic";
    try
    {
        if (strType == "all")
        {
            std::error_code error;
            // This overload reports failure through error instead of throwing, and a folder that
            // already exists is no error.
            std::filesystem::create_directories(strOutput, error);
            if (error)
            {
                std::cerr << "tovra-gen: cannot make folder " << strOutput << ": "
                          << error.message() << "\n";
                return 1;
            }
            // The loop index serves as the file type number. Every type gets the same seed, but
            // its own record count when --bytes is used. The first failure ends the run and leaves
            // the files written before it in place.
            for (int i = 0; i < tovra::kFileTypeCount; ++i)
            {
                const std::string strPath =
                    (std::filesystem::path(strOutput) / MemberName(i, format)).string();
                std::string strError;
                if (!WriteFile(bRealistic, i, format, RecordsFor(i, format, nRecords, nBytes),
                               nSeed, strPath, strError))
                {
                    std::cerr << "tovra-gen: " << strError << "\n";
                    return 1;
                }
            }
            return 0;
        }

        const int nFileType = tovra::FindFileTypeByKey(strType.c_str());
        if (nFileType == tovra::kNoFileType)
        {
            std::cerr << "tovra-gen: unknown file type '" << strType << "'\n";
            return 2;
        }
        std::string strError;
        // Here strOutput is the file path itself, and no folder is created for it.
        if (!WriteFile(bRealistic, nFileType, format,
                       RecordsFor(nFileType, format, nRecords, nBytes), nSeed, strOutput, strError))
        {
            std::cerr << "tovra-gen: " << strError << "\n";
            return 1;
        }
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "tovra-gen: " << e.what() << "\n";
        return 1;
    }
}
