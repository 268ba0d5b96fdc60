// The two files of a conversion at the level of the system's file calls.
//
// CInputFile opens the input without blocking (a FIFO's open would wait for a writer) and accepts
// it only as a regular file; CInputFile::IsSameFileAs tells whether an output path names it.
// COutputFile creates or empties the output, as fopen "wb" does, and is its guard: unless
// Commit() succeeded, its destructor closes the file and removes it when it is a regular file
// that the path still names, so that no incomplete output is left behind on any path.
#ifndef TOVRA_LIBRARY_FILEACCESS_H
#define TOVRA_LIBRARY_FILEACCESS_H

#include <cstddef>
#include <cstdint>

namespace tovra
{

// Room for a large regular output is reserved ahead of its writes (see COutputFile::Write).
constexpr std::uint64_t kReserveFrom = std::uint64_t{4} << 20;
constexpr std::uint64_t kReserveStep = std::uint64_t{64} << 20;

// The identity of a file on its device.
struct FileIdentity
{
    std::uint64_t nDevice = 0;
    std::uint64_t nInode  = 0;
    bool bKnown           = false;

    [[nodiscard]] bool SameAs(const FileIdentity& other) const
    {
        return bKnown && other.bKnown && nDevice == other.nDevice && nInode == other.nInode;
    }
};

enum class OpenResult
{
    Opened,
    Failed,     // see Errno()
    NotRegular, // a folder, device, FIFO or socket
};

class CInputFile
{
  public:
    CInputFile()                             = default;
    CInputFile(const CInputFile&)            = delete;
    CInputFile& operator=(const CInputFile&) = delete;
    ~CInputFile();

    [[nodiscard]] OpenResult Open(const char* pszPath);

    // Reads up to nSize bytes; the number read, 0 at the end of the input, -1 on an error
    // (Errno()). An interrupted call is repeated.
    [[nodiscard]] long long Read(char* pData, std::size_t nSize);

    // The size when the file was opened.
    [[nodiscard]] std::uint64_t Size() const { return m_nSize; }
    [[nodiscard]] const FileIdentity& Identity() const { return m_identity; }
    [[nodiscard]] int Errno() const { return m_nErrno; }

    // Whether the path names this file (false when it names nothing).
    [[nodiscard]] bool IsSameFileAs(const char* pszPath) const;

    void Close();

  private:
    int m_nFd             = -1;
    std::uint64_t m_nSize = 0;
    FileIdentity m_identity;
    int m_nErrno = 0;
};

class COutputFile
{
  public:
    // The reservation starts once nReserveFrom bytes are written and goes nReserveStep ahead.
    explicit COutputFile(std::uint64_t nReserveFrom = kReserveFrom,
                         std::uint64_t nReserveStep = kReserveStep)
        : m_nReserveFrom(nReserveFrom), m_nReserveStep(nReserveStep)
    {
    }
    COutputFile(const COutputFile&)            = delete;
    COutputFile& operator=(const COutputFile&) = delete;
    ~COutputFile(); // removes an output that was opened but not committed

    // Creates the file, or empties it when it exists (following a symbolic link, as fopen does).
    // The path must stay valid until Commit() or the destructor.
    [[nodiscard]] bool Open(const char* pszPath);

    // Writes all nSize bytes; false on an error (Errno()). Interrupted and partial writes are
    // continued. Once a regular output has grown past the size the reservation starts from, room
    // is reserved ahead of the writes, a step at a time (the file system then need not find room
    // for each block as it comes); Commit() cuts the file back to what was written.
    [[nodiscard]] bool Write(const char* pData, std::size_t nSize);

    // Closes the file and keeps it; false when the close reports an error (Errno()), and then the
    // file is removed as for an output that was not committed.
    [[nodiscard]] bool Commit();

    [[nodiscard]] const FileIdentity& Identity() const { return m_identity; }
    [[nodiscard]] int Errno() const { return m_nErrno; }

  private:
    void Discard();
    void RemoveIfStillOurs();
    void ReserveAhead();

    const std::uint64_t m_nReserveFrom;
    const std::uint64_t m_nReserveStep;
    int m_nFd             = -1;
    const char* m_pszPath = nullptr; // the caller's, valid while the file is open
    FileIdentity m_identity;
    bool m_bRegular           = false;
    bool m_bReserving         = false; // true until a reservation fails
    bool m_bReserved          = false; // the file may be longer than what was written
    std::uint64_t m_nWritten  = 0;
    std::uint64_t m_nReserved = 0; // the file offset up to which room is reserved
    int m_nErrno              = 0;
};

} // namespace tovra

#endif // TOVRA_LIBRARY_FILEACCESS_H
