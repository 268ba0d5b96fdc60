// The realistic member file generator.
#include "gen/RealisticRecords.h"

#include "ConverterTable.h"
#include "gen/SampleGenerator.h"
#include "tovra/filetypes/FileTypes.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace tovra::tools
{
namespace
{

// Builds member records whose fields repeat from record to record, each byte worked out from the
// seed, the file type, the field and the record number. BuildRealisticRecord walks the field table
// and hands each field to FillField, which asks RoleOf for the field's role, turns the record
// number into a run number and writes one value for that run. No state outlives a call: the
// generator state is a local integer passed by reference to Below, so the order of the draws is
// part of the output. WriteRealisticMemberFile repeats this per record and deletes the file on
// failure.
std::uint32_t Below(std::uint64_t& state, std::uint32_t n)
{
    // The new state replaces the old one, so the next draw differs. n must not be 0, as it is the
    // divisor.
    state = Mix(state);
    return static_cast<std::uint32_t>(state % n);
}

// RoleOf chooses among these by field length and FillField has a case for each, so a new role
// needs a change in both.
enum class Role
{
    Flag,
    Code,
    Number,
    Date,
    Amount,
    Name,
    Word,
    Remark,
};

// What a field holds and for how many records a value stays.
struct FieldRole
{
    Role role;
    std::uint32_t nRun;    // records per value (1: a new value every record)
    std::uint32_t nPhase;  // shifts the runs so that fields change at different records
    std::uint32_t nValues; // the size of the field's set of codes, names or words
};

// No record number comes in, so a field keeps its role through the whole file. FillField passes
// the key mixed with the seed, so another seed can give the same field another role.
FieldRole RoleOf(std::uint64_t nKey, std::uint32_t nLength)
{
    std::uint64_t state                = Mix(nKey ^ 0xC0DE);
    const std::uint32_t nPick          = Below(state, 100);
    static const std::uint32_t kRuns[] = {1, 1, 1, 2, 3, 4, 8, 16, 64};
    // The braces fix the order of the two draws: first the run length, then the number of values,
    // 4 to 23.
    FieldRole field{Role::Code, kRuns[Below(state, 9)], 0, 4 + Below(state, 20)};
    if (nLength == 1)
    {
        field.role = Role::Flag;
    }
    else if (nLength <= 3)
    {
        field.role = Role::Code;
    }
    else if (nLength <= 6)
    {
        field.role = nPick < 50 ? Role::Code : Role::Amount;
    }
    else if (nLength == 7)
    {
        field.role = nPick < 40 ? Role::Number : nPick < 70 ? Role::Code : Role::Amount;
    }
    else if (nLength == 8)
    {
        field.role = nPick < 45 ? Role::Date : nPick < 80 ? Role::Amount : Role::Code;
    }
    else if (nLength <= 12)
    {
        field.role = nPick < 60 ? Role::Amount : nPick < 80 ? Role::Code : Role::Word;
    }
    else if (nLength <= 40)
    {
        field.role = nPick < 50 ? Role::Name : nPick < 75 ? Role::Word : Role::Remark;
    }
    else
    {
        field.role = nPick < 30 ? Role::Name : Role::Remark;
    }
    // These change with every record, whatever run length was drawn above.
    if (field.role == Role::Number || field.role == Role::Amount)
    {
        field.nRun = 1;
    }
    // A date stays for 20 to 99 records before it moves on by a day.
    if (field.role == Role::Date)
    {
        field.nRun = 20 + Below(state, 80);
    }
    // The phase is below the run length, so it only shortens the first run. A run length of 1
    // gives phase 0.
    field.nPhase = Below(state, field.nRun);
    return field;
}

// A Shift-JIS name of 2 to 6 double-byte characters (katakana or level-1 kanji), number `n` of
// the family's set: the same number gives the same name in every field.
std::string ShiftJisName(std::uint32_t n)
{
    std::uint64_t state        = Mix(0x4E414D45ull + n);
    const std::uint32_t nChars = 2 + Below(state, 5);
    const bool bKatakana       = Below(state, 3) == 0;
    std::string name;
    for (std::uint32_t i = 0; i < nChars; ++i)
    {
        // Kanji lead bytes run from 0x88 to 0x97; katakana all share 0x83.
        std::uint32_t nLead = bKatakana ? 0x83 : 0x88 + Below(state, 0x98 - 0x88);
        std::uint32_t nTrail =
            bKatakana ? 0x40 + Below(state, 0x56) : 0x40 + Below(state, 0xFC - 0x40);
        // Level-1 kanji begin at 0x889F, so lower trail bytes under 0x88 are moved up. A trail of
        // 0x40 becomes 0xDF here and 0xE0 after the step below.
        if (nLead == 0x88 && nTrail < 0x9F)
        {
            nTrail = 0x9F + nTrail % (0xFC - 0x9F);
        }
        // 0x7F is not a valid Shift-JIS trail byte. Adding one from there on closes the gap: 0x7F
        // becomes 0x80 and 0xFB becomes 0xFC.
        if (nTrail >= 0x7F)
        {
            ++nTrail;
        }
        name.push_back(static_cast<char>(static_cast<unsigned char>(nLead)));
        name.push_back(static_cast<char>(static_cast<unsigned char>(nTrail)));
    }
    return name;
}

// FillField's limit of 24 is the size of this list. The longest words have 9 characters, the
// shortest length RoleOf gives to words, so none is cut.
const char* const kWords[] = {
    "TOKYO",   "OSAKA",    "NAGOYA",   "SAPPORO",   "FUKUOKA", "SENDAI", "KOBE",     "KYOTO",
    "NIIGATA", "HAKODATE", "KOKURA",   "CHUKYO",    "HANSHIN", "OI",     "KAWASAKI", "FUNABASHI",
    "URAWA",   "MONBETSU", "KANAZAWA", "KASAMATSU", "SONODA",  "HIMEJI", "KOCHI",    "SAGA"};

// The days since 1970-01-01 as YYYYMMDD.
void PutDate(char* p, std::int64_t nDays)
{
    // Moves day 0 to 0000-03-01, so that years start in March and a leap day comes last. Day 19723
    // becomes 739191: era 5, day 8706 of the era, year 23 of the era, day 306 of that year, month
    // index 10, which gives 20240101. The shifted count must not be negative.
    nDays += 719468;
    const std::int64_t nEra  = nDays / 146097;
    const std::int64_t nDoe  = nDays - nEra * 146097;
    const std::int64_t nYoe  = (nDoe - nDoe / 1460 + nDoe / 36524 - nDoe / 146096) / 365;
    const std::int64_t nDoy  = nDoe - (365 * nYoe + nYoe / 4 - nYoe / 100);
    const std::int64_t nMp   = (5 * nDoy + 2) / 153;
    const std::int64_t nDay  = nDoy - (153 * nMp + 2) / 5 + 1;
    const std::int64_t nMon  = nMp < 10 ? nMp + 3 : nMp - 9;
    const std::int64_t nYear = nYoe + nEra * 400 + (nMon <= 2 ? 1 : 0);
    std::int64_t nValue      = nYear * 10000 + nMon * 100 + nDay;
    // Writes exactly 8 bytes; RoleOf gives dates only to fields of that length.
    for (int i = 7; i >= 0; --i)
    {
        p[i] = static_cast<char>('0' + nValue % 10);
        nValue /= 10;
    }
}

// Right-aligned digits with leading zeros (the rest of the value cut off on the left).
void PutDigits(char* p, std::uint32_t nLength, std::uint64_t nValue)
{
    // The test comes before the decrement takes effect, so the unsigned index ends cleanly at 0.
    // Value 1234 in 3 bytes gives "234".
    for (std::uint32_t i = nLength; i-- > 0;)
    {
        p[i] = static_cast<char>('0' + nValue % 10);
        nValue /= 10;
    }
}

void PutText(char* p, std::uint32_t nLength, const std::string& text)
{
    std::uint32_t n = std::min<std::uint32_t>(nLength, static_cast<std::uint32_t>(text.size()));
    // Never cut a double-byte character in two.
    std::uint32_t nWhole = 0;
    while (nWhole < n)
    {
        // This split holds for the text passed in here: ASCII words, and names whose lead bytes
        // are 0x83 or 0x88 to 0x97.
        const auto c              = static_cast<unsigned char>(text[nWhole]);
        const std::uint32_t nChar = c >= 0x81 ? 2 : 1;
        // A 12-byte name in a 9-byte field keeps 8 bytes, and the last one becomes a space.
        if (nWhole + nChar > n)
        {
            break;
        }
        nWhole += nChar;
    }
    std::memcpy(p, text.data(), nWhole);
    std::memset(p + nWhole, ' ', nLength - nWhole);
}

void FillField(char* p, std::uint32_t nLength, std::uint64_t nKey, std::uint64_t nRecord,
               std::uint64_t nSeed)
{
    const FieldRole field     = RoleOf(nKey ^ nSeed, nLength);
    // With a run of 4 and phase 1, records 0 to 2 are group 0 and records 3 to 6 are group 1.
    const std::uint64_t group = (nRecord + field.nPhase) / field.nRun;
    // The group stands in for the record number, so all records of a run make the same draws and
    // get the same value.
    std::uint64_t state = Mix(nSeed * 0x100000001B3ull ^ nKey * 0x9E3779B1ull ^ (group << 24));
    switch (field.role)
    {
    case Role::Flag: {
        static const char kFlags[] = "0001112 ";
        // 0 and 1 come up three times in eight each, 2 and a space once each. The limit of 8 keeps
        // the terminating NUL out.
        p[0]                       = kFlags[Below(state, 8)];
        break;
    }
    case Role::Code:
        // Codes are 1, 8, 15 and so on, up to 155; a 2-byte field keeps the last two digits, "55".
        PutDigits(p, nLength, 1 + Below(state, field.nValues) * 7);
        break;
    case Role::Number:
        // Uses the record number itself, so it rises by one per record; the key gives fields
        // different starting points.
        PutDigits(p, nLength, 1000000 + nRecord + (nKey % 97) * 1000);
        break;
    case Role::Date:
        // From about 2024-01-01, a day per run; some fields lag the others by up to a year.
        PutDate(p, 19723 + static_cast<std::int64_t>(group) -
                       static_cast<std::int64_t>(nKey % 11) * 31);
        break;
    case Role::Amount: {
        // Amounts of rising magnitude are rarer: most have few significant digits.
        static const std::uint32_t kScale[] = {10, 100, 100, 1000, 1000, 10000, 100000, 1000000};
        const std::uint32_t nScale          = kScale[Below(state, 8)];
        std::uint64_t nValue                = Below(state, nScale);
        // 4567 becomes 4560, and a value below 10 becomes 0.
        if (Below(state, 3) == 0)
        {
            nValue = nValue / 10 * 10; // round figures are common
        }
        PutDigits(p, nLength, nValue);
        break;
    }
    case Role::Name:
        // Each field draws from 40 names, and the seven possible starts are 13 apart, so the sets
        // overlap and fields share names.
        PutText(p, nLength,
                ShiftJisName(static_cast<std::uint32_t>(nKey % 7) * 13 + Below(state, 40)));
        break;
    case Role::Word:
        // The limit comes to 5 to 24 words, within the list.
        PutText(p, nLength, kWords[Below(state, field.nValues % 24 + 1)]);
        break;
    case Role::Remark:
        // Drawn per group, so a remark stays blank or filled for its whole run.
        if (Below(state, 10) < 7)
        {
            std::memset(p, ' ', nLength);
        }
        else
        {
            // Two statements keep the draws in a fixed order, which the operands of one + would
            // not.
            std::string text = ShiftJisName(Below(state, 60));
            text += ShiftJisName(Below(state, 60));
            PutText(p, nLength, text);
        }
        break;
    }
}

} // namespace

void BuildRealisticRecord(int nFileType, Format format, std::uint64_t nRecord, std::uint64_t nSeed,
                          std::string& record)
{
    if (nFileType == kFileTypeKet5 && format == Format::Qx3)
    {
        BuildRecord(nFileType, format, nRecord, nSeed, record);
        return;
    }
    const std::uint32_t nLength = RecordLengthOf(nFileType, format);
    // Clears what the previous record left in the reused string; bytes that no field covers stay
    // spaces.
    record.assign(nLength, ' ');
    // There is no room for CR LF, and nLength - 2 would wrap around below.
    if (nLength < 2)
    {
        return;
    }
    char* p = &record[0];
    // ket5 in QX2 has the ket outline.
    const int nLayoutType  = nFileType == kFileTypeKet5 ? 3 : nFileType;
    const FieldTable table = GetFieldTable(nLayoutType);
    std::vector<bool> covered(nLength, false);
    for (std::size_t i = 0; i < table.nRows; ++i)
    {
        const FieldMap& field       = table.pRows[i];
        const std::uint32_t nOffset = format == Format::Qx3 ? field.qx3Offset : field.qx2Offset;
        // The key holds the real type, not the layout type, so ket5 has content of its own in the
        // layout it borrows. It leaves out the format, so shared fields match.
        const std::uint64_t nKey    = (static_cast<std::uint64_t>(nFileType) << 32) | i;
        FillField(p + nOffset, field.length, nKey, nRecord, nSeed);
        std::fill_n(covered.begin() + static_cast<std::ptrdiff_t>(nOffset), field.length, true);
    }
    // Runs of bytes without counterpart: QX3's get content of their own, QX2's stay spaces.
    for (std::uint32_t i = 0; format == Format::Qx3 && i < nLength - 2;)
    {
        std::uint32_t j = i;
        while (j < nLength - 2 && !covered[j])
        {
            ++j;
        }
        if (j > i)
        {
            // The start of the gap names it, and the 1000 keeps it apart from table rows below
            // that number. A gap at bytes 10 to 14 is filled as one 5-byte field with number 1010.
            const std::uint64_t nKey = (static_cast<std::uint64_t>(nFileType) << 32) | (1000 + i);
            FillField(p + i, j - i, nKey, nRecord, nSeed);
            i = j;
        }
        else
        {
            ++i;
        }
    }
    p[nLength - 2] = '\r';
    p[nLength - 1] = '\n';
}

bool WriteRealisticMemberFile(int nFileType, Format format, std::uint64_t nRecords,
                              std::uint64_t nSeed, const std::string& strPath,
                              std::string& strError)
{
    // Checked before the open, so an unknown type leaves an existing file untouched.
    if (RecordLengthOf(nFileType, format) == 0)
    {
        strError = "no such file type";
        return false;
    }
    std::FILE* pFile = std::fopen(strPath.c_str(), "wb");
    if (pFile == nullptr)
    {
        strError = strPath + ": " + std::strerror(errno);
        return false;
    }
    // The stream uses this buffer until fclose, so it must live longer than the stream. setvbuf
    // has to come before the first write.
    std::unique_ptr<char[]> pBuffer(new char[1 << 20]);
    std::setvbuf(pFile, pBuffer.get(), _IOFBF, 1 << 20);
    bool bOk = true;
    std::string record;
    for (std::uint64_t i = 0; i < nRecords && bOk; ++i)
    {
        BuildRealisticRecord(nFileType, format, i, nSeed, record);
        bOk = std::fwrite(record.data(), 1, record.size(), pFile) == record.size();
    }
    // Closing writes out what is still buffered, so a full disk may show only here.
    if (std::fclose(pFile) != 0)
    {
        bOk = false;
    }
    if (!bOk)
    {
        strError = strPath + ": " + std::strerror(errno);
        std::remove(strPath.c_str());
    }
    return bOk;
}

} // namespace tovra::tools
