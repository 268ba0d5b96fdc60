// The synthetic member file generator.
#include "gen/SampleGenerator.h"

#include "ConverterTable.h"
#include "RecordPlan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace tovra::tools
{
namespace
{

// Fills synthetic records with pseudo-random bytes that can be made again from the seed, the type,
// the field and the record number. BuildRecord gets a list of spans, from SpansOf or from the
// fixed ket5 layout, and FillSpan fills each one with a CRandom of its own, so spans do not depend
// on the order in which they are filled. Within a span each draw replaces the generator's state,
// so adding or moving a draw changes the bytes after it. The two WriteMemberFile overloads put
// records on a stream; the one with a path opens the file, calls the other and cleans up.
class CRandom
{
  public:
    explicit CRandom(std::uint64_t nState) : m_nState(Mix(nState)) {}
    std::uint32_t Below(std::uint32_t n)
    {
        // n must not be 0, as it is the divisor below.
        m_nState = Mix(m_nState);
        return static_cast<std::uint32_t>(m_nState % n);
    }

  private:
    std::uint64_t m_nState;
};

enum class FieldKind
{
    Digits,
    Ascii,
    ShiftJis,
    Spaces,
};

// A span of a record to fill: its start in the record being built, its length, and the key that
// makes its content (the same for a shared field in both formats).
struct Span
{
    std::uint32_t nOffset, nLength;
    std::uint64_t nKey;
};

// The record number plays no part, so a span keeps its kind through the file. FillSpan passes the
// key mixed with the seed, so the kinds can change with the seed.
FieldKind KindOf(std::uint64_t nKey, std::uint32_t nLength)
{
    const std::uint32_t nPick = static_cast<std::uint32_t>(Mix(nKey ^ 0x5A5A) % 10);
    // Short fields never hold text: eight in ten are digits, the rest blank.
    if (nLength <= 8)
    {
        return nPick < 8 ? FieldKind::Digits : FieldKind::Spaces;
    }
    // From 9 to 40 bytes a field is never wholly blank; half of the picks are ASCII, three in ten
    // Shift-JIS and two in ten digits.
    if (nLength <= 40)
    {
        return nPick < 5 ? FieldKind::Ascii : nPick < 8 ? FieldKind::ShiftJis : FieldKind::Digits;
    }
    return nPick < 4 ? FieldKind::ShiftJis : nPick < 8 ? FieldKind::Ascii : FieldKind::Spaces;
}

void FillDigits(char* p, std::uint32_t n, CRandom& random)
{
    for (std::uint32_t i = 0; i < n; ++i)
    {
        p[i] = static_cast<char>('0' + random.Below(10));
    }
}

void FillAscii(char* p, std::uint32_t n, CRandom& random)
{
    static const char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-.";
    // At least one letter is written, so the text never starts with a space. n must be 1 or more;
    // KindOf picks this kind only above 8 bytes.
    const std::uint32_t nUsed = 1 + random.Below(n); // the rest is a run of spaces
    for (std::uint32_t i = 0; i < n; ++i)
    {
        // The - 1 leaves out the NUL that ends the literal. Padding bytes take no draw.
        p[i] = i < nUsed ? kLetters[random.Below(sizeof kLetters - 1)] : ' ';
    }
}

// Double-byte characters: full-width katakana (0x8340-0x8396 without 0x837F) and level-1 kanji
// with lead bytes 0x89-0x97. Neither byte is ever NUL, CR or LF.
void PutShiftJisChar(char* p, CRandom& random)
{
    std::uint32_t nLead = 0, nTrail = 0;
    if (random.Below(3) == 0)
    {
        nLead  = 0x83;
        nTrail = 0x40 + random.Below(0x57);
        if (nTrail >= 0x7F)
        {
            ++nTrail;
        }
    }
    else
    {
        // Lead bytes run from 0x89 to 0x97, and trail bytes from 0x40 to 0xFB before the step
        // below.
        nLead  = 0x89 + random.Below(0x97 - 0x89 + 1);
        nTrail = 0x40 + random.Below(0xFC - 0x40);
        // Skips 0x7F, which is not a valid trail byte: 0x7F becomes 0x80 and 0xFB becomes 0xFC.
        if (nTrail >= 0x7F)
        {
            ++nTrail;
        }
    }
    p[0] = static_cast<char>(static_cast<unsigned char>(nLead));
    p[1] = static_cast<char>(static_cast<unsigned char>(nTrail));
}

void FillShiftJis(char* p, std::uint32_t n, CRandom& random)
{
    // The test for 0 avoids a draw with limit 0 when not even one character fits.
    const std::uint32_t nChars = n / 2 == 0 ? 0 : 1 + random.Below(n / 2);
    std::uint32_t i            = 0;
    // Stops at the drawn count or when fewer than two bytes are left, so no character is split. A
    // 9-byte span takes at most 4 characters and ends in a space.
    for (; i + 1 < n && i / 2 < nChars; i += 2)
    {
        PutShiftJisChar(p + i, random);
    }
    std::memset(p + i, ' ', n - i);
}

void FillSpan(char* pRecord, const Span& span, std::uint64_t nRecord, std::uint64_t nSeed)
{
    // The offset and the format are left out, so a shared field gets the same bytes wherever each
    // format puts it. The record number goes in directly, so each record starts from another
    // state.
    CRandom random(nSeed * 0x100000001B3ull ^ span.nKey * 0x9E3779B1ull ^ (nRecord << 20));
    char* p = pRecord + span.nOffset;
    switch (KindOf(span.nKey ^ nSeed, span.nLength))
    {
    case FieldKind::Digits:
        FillDigits(p, span.nLength, random);
        break;
    case FieldKind::Ascii:
        FillAscii(p, span.nLength, random);
        break;
    case FieldKind::ShiftJis:
        FillShiftJis(p, span.nLength, random);
        break;
    case FieldKind::Spaces:
        std::memset(p, ' ', span.nLength);
        break;
    }
}

std::uint64_t FieldKey(int nFileType, std::size_t nField)
{
    // The type fills the upper half and the field number the lower, so equal field numbers of two
    // types give different keys.
    return (static_cast<std::uint64_t>(nFileType) << 32) | nField;
}

// The spans of a table-driven type in a format: its fields, then the bytes only this format has.
// Those of QX3 (the bytes that conversion to QX3 leaves unwritten, from the type's record plan)
// get content of their own; those of QX2 stay spaces.
std::vector<Span> SpansOf(int nFileType, const FieldTable& table, Format format)
{
    std::vector<Span> spans;
    for (std::size_t i = 0; i < table.nRows; ++i)
    {
        const FieldMap& field       = table.pRows[i];
        const std::uint32_t nOffset = format == Format::Qx3 ? field.qx3Offset : field.qx2Offset;
        // The key takes the row number, not the offset, because the offset can differ between the
        // formats.
        spans.push_back({nOffset, field.length, FieldKey(nFileType, i)});
    }
    if (format == Format::Qx3)
    {
        const RecordPlan& plan = GetRecordPlan(nFileType, Direction::ToQx3);
        for (std::size_t i = 0; i < plan.nUnwritten; ++i)
        {
            const ByteRun& run = plan.unwritten[i];
            // Runs are numbered by 1000 plus their offset, which keeps them apart from table rows
            // below 1000.
            spans.push_back({run.nOffset, run.nLength, FieldKey(nFileType, 1000 + run.nOffset)});
        }
    }
    return spans;
}

void BuildKet5Qx3Record(char* p, std::uint64_t nRecord, std::uint64_t nSeed)
{
    constexpr int kType     = kFileTypeKet5;
    // Together with the 14 elements added below, these cover bytes 0 to 3999 without a gap: 50
    // bytes in front, 14 * 98 = 1372 in the middle, and the tail from 1422. The buffer must be
    // that long.
    std::vector<Span> spans = {
        {   0,    7, FieldKey(kType, 0)},
        {   7,   30, FieldKey(kType, 1)},
        {  37,   13, FieldKey(kType, 2)},
        {1422, 2578, FieldKey(kType, 3)},
    };
    for (std::uint32_t k = 0; k < 14; ++k)
    {
        // The five parts, 7 + 34 + 6 + 34 + 17, make up the 98 bytes. Element 2 starts at byte 246
        // and has keys 120 to 124, clear of keys 0 to 3 above.
        const std::uint32_t nStart = 50 + 98 * k;
        const std::size_t nBase    = 100 + 10 * k;
        spans.push_back({nStart, 7, FieldKey(kType, nBase)});
        spans.push_back({nStart + 7, 34, FieldKey(kType, nBase + 1)});
        spans.push_back({nStart + 41, 6, FieldKey(kType, nBase + 2)});
        spans.push_back({nStart + 47, 34, FieldKey(kType, nBase + 3)});
        spans.push_back({nStart + 81, 17, FieldKey(kType, nBase + 4)});
    }
    for (const Span& span : spans)
    {
        FillSpan(p, span, nRecord, nSeed);
    }
    // Make every first run text that starts with a character, then blank about a third of the
    // group B ones at their first byte so that the converter takes their second run.
    CRandom random(nSeed ^ (nRecord * 0x2545F4914F6CDD1Dull));
    // Must follow the filling, since it changes bytes that FillSpan wrote. Its generator is
    // separate, so these draws do not shift the content of the spans.
    for (std::uint32_t k = 0; k < 14; ++k)
    {
        char* pRun = p + 50 + 98 * k + 7;
        if (pRun[0] == ' ')
        {
            pRun[0] = 'K';
        }
        // Elements 0 and 1 take no draw and keep their first run. Only the first byte is blanked;
        // the other 33 stay.
        if (k >= 2 && random.Below(3) == 0)
        {
            pRun[0] = ' ';
        }
    }
}

} // namespace

std::uint32_t RecordLengthOf(int nFileType, Format format)
{
    return GetRecordLength(nFileType, format);
}

void BuildRecord(int nFileType, Format format, std::uint64_t nRecord, std::uint64_t nSeed,
                 std::string& record)
{
    const std::uint32_t nLength = RecordLengthOf(nFileType, format);
    // Also wipes the previous record when the caller reuses the string.
    record.assign(nLength, ' ');
    // Without this, nLength - 2 would wrap around and the line end would land outside the string.
    if (nLength < 2)
    {
        return;
    }
    char* p = &record[0];
    if (nFileType == kFileTypeKet5 && format == Format::Qx3)
    {
        BuildKet5Qx3Record(p, nRecord, nSeed);
    }
    else
    {
        // ket5 in QX2 has the ket outline.
        const int nLayoutType  = nFileType == kFileTypeKet5 ? 3 : nFileType;
        const FieldTable table = GetFieldTable(nLayoutType);
        for (const Span& span : SpansOf(nFileType, table, format))
        {
            FillSpan(p, span, nRecord, nSeed);
        }
    }
    // Written after the spans, so that one reaching the end of the record cannot overwrite the
    // line end.
    p[nLength - 2] = '\r';
    p[nLength - 1] = '\n';
}

// The caller keeps ownership of the stream, which is neither opened nor closed here. Records
// written before a failure stay in it.
bool WriteMemberFile(int nFileType, Format format, std::uint64_t nRecords, std::uint64_t nSeed,
                     std::FILE* pOut, std::string& strError)
{
    if (RecordLengthOf(nFileType, format) == 0)
    {
        strError = "no such file type";
        return false;
    }
    std::string record;
    for (std::uint64_t i = 0; i < nRecords; ++i)
    {
        BuildRecord(nFileType, format, i, nSeed, record);
        if (std::fwrite(record.data(), 1, record.size(), pOut) != record.size())
        {
            strError = std::strerror(errno);
            return false;
        }
    }
    // Brings out errors of data still in the buffer, so that true means the stream took
    // everything. With no records this is the only stream call.
    if (std::fflush(pOut) != 0)
    {
        strError = std::strerror(errno);
        return false;
    }
    return true;
}

bool WriteMemberFile(int nFileType, Format format, std::uint64_t nRecords, std::uint64_t nSeed,
                     const std::string& strPath, std::string& strError)
{
    // Binary mode keeps CR LF as two bytes on Windows too.
    std::FILE* pFile = std::fopen(strPath.c_str(), "wb");
    if (pFile == nullptr)
    {
        strError = strPath + ": " + std::strerror(errno);
        return false;
    }
    // Declared outside the stream's use and freed only on return, after fclose, because the stream
    // works in this memory.
    std::unique_ptr<char[]> pBuffer(new char[1 << 20]);
    std::setvbuf(pFile, pBuffer.get(), _IOFBF, 1 << 20);
    std::string strWriteError;
    bool bOk = WriteMemberFile(nFileType, format, nRecords, nSeed, pFile, strWriteError);
    // fclose comes first in the condition, so the file is closed even after a failed write, and
    // the earlier reason is kept.
    if (std::fclose(pFile) != 0 && bOk)
    {
        bOk           = false;
        strWriteError = std::strerror(errno);
    }
    if (!bOk)
    {
        strError = strPath + ": " + strWriteError;
        // Takes away the incomplete file, so that it is not mistaken for a finished one.
        std::remove(strPath.c_str());
    }
    return bOk;
}

} // namespace tovra::tools
