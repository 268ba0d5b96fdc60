// The 15 file types of the VYN family: FileTypeTable (the key and the member name of each type in
// both formats, in file type index order), FindFileType (the type from the tail of a name), and
// which directions a type converts in.
//
// A file type index is 0-14 in the fixed order of the table; -1 (kNoFileType) means "none" or,
// given to a conversion, "find it from the name of the file that is read".
#ifndef TOVRA_FILETYPES_FILETYPES_H
#define TOVRA_FILETYPES_FILETYPES_H

namespace tovra
{

constexpr int kFileTypeCount = 15;
constexpr int kNoFileType    = -1;
constexpr int kFileTypeKet5  = 2;

// The two line formats: QX3 (newer, vyn_<key>.qx3) and QX2 (older, vyn_<key>.qx2).
enum class Format
{
    Qx3,
    Qx2,
};

// The two directions of a conversion.
enum class Direction
{
    ToQx2, // reads QX3, writes QX2
    ToQx3, // reads QX2, writes QX3
};

[[nodiscard]] constexpr Format InputFormatOf(Direction direction)
{
    return direction == Direction::ToQx2 ? Format::Qx3 : Format::Qx2;
}

[[nodiscard]] constexpr Format OutputFormatOf(Direction direction)
{
    return direction == Direction::ToQx2 ? Format::Qx2 : Format::Qx3;
}

// The direction that reads the format.
[[nodiscard]] constexpr Direction DirectionFrom(Format input)
{
    return input == Format::Qx3 ? Direction::ToQx2 : Direction::ToQx3;
}

[[nodiscard]] constexpr bool IsFileType(int nFileType)
{
    return nFileType >= 0 && nFileType < kFileTypeCount;
}

struct FileTypeEntry
{
    const char* pszKey;     // "uma"
    const char* pszQx3Name; // "vyn_uma.qx3"
    const char* pszQx2Name; // "vyn_uma.qx2"
};

// FileTypeTable: one row per file type, in file type index order. The names are lower-case ASCII.
extern const FileTypeEntry FileTypeTable[kFileTypeCount];

// The key of a type ("uma"), or null for an index out of 0-14.
[[nodiscard]] const char* FileTypeKey(int nFileType);

// The member name of a type in a format ("vyn_uma.qx3"), or null for an index out of 0-14.
[[nodiscard]] const char* MemberNameOf(int nFileType, Format format);

// "QX3" or "QX2".
[[nodiscard]] const char* FormatName(Format format);

// The type whose member name of the format ends the path, ASCII case ignored, or -1. Only the tail
// of the path is compared: the path is not split into folder and file name, so a name with more
// characters in front of a member name matches that member name; a path shorter than a name does
// not match it. A null path gives -1.
[[nodiscard]] int FindFileType(Format format, const char* pszPath);

// The index of a key ("uma"), exact and lower-case, or -1.
[[nodiscard]] int FindFileTypeByKey(const char* pszKey);

// The format whose extension (".qx3", ".qx2", ASCII case ignored) ends the path; false when
// neither does.
[[nodiscard]] bool FindFormat(const char* pszPath, Format& format);

// Whether the type converts in the direction. Every type converts to QX2; every type but ket5
// converts to QX3 too. False for an index out of 0-14.
[[nodiscard]] bool HasConversion(int nFileType, Direction direction);

} // namespace tovra

#endif // TOVRA_FILETYPES_FILETYPES_H
