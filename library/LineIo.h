// The buffered line reader and writer of the driver.
//
// CLineReader gives the lines of the input exactly as fgets with a limit of 131072 would put them
// into the input line buffer: the bytes up to and including the first LF, at most 131071 of them,
// followed by a NUL; a longer line comes in pieces of 131071 bytes. It reads in large aligned
// blocks and hands a line to the converter where it lies in the block when that shows the
// converter the same bytes as the line buffer would (see GetLine); otherwise it copies the line
// into the line buffer, as fgets does.
//
// CLineWriter writes lines as fputs does (the bytes in front of the first NUL) through a block of
// its own, and also takes records built straight in its block (Reserve/Commit) and records that
// are written from where the reader holds them (PutInPlace). It writes its block whenever the
// data reach the next multiple of kWriteBlockSize in the file: the file system takes whole,
// aligned blocks much faster than writes that straddle them.
//
// CutAfterNewline is the driver's cut of the output line buffer behind its first LF.
#ifndef TOVRA_LIBRARY_LINEIO_H
#define TOVRA_LIBRARY_LINEIO_H

#include "FileAccess.h"

#include <cstddef>
#include <cstdint>

namespace tovra
{

// The size of each of the two line buffers; the output buffer has one byte more behind it, which
// only ever receives a terminating NUL.
constexpr std::size_t kLineBufferSize = 131072;

// The reads and writes of the blocks, and their alignment. Writes of 1 MiB measured best: 256 KiB
// and 4 MiB were both slower on growing records. The blocks are written on the converting thread:
// a writer thread behind the conversion, with one to three blocks in flight, made a conversion
// 1.3 to 1.6 times slower on a 15-core virtual machine, as the kernel's copy then reads each block
// from another core's cache and every hand-over wakes a sleeping thread.
constexpr std::size_t kBlockAlignment = 4096;
constexpr std::size_t kReadBlockSize  = std::size_t{1} << 20;
constexpr std::size_t kWriteBlockSize = std::size_t{1} << 20;

// The reader's block: room in front of the read area for the unread end of the previous block
// (less than one line), the read area, and an end mark behind it.
constexpr std::size_t kReaderCarry      = kLineBufferSize;
constexpr std::size_t kReaderBlockBytes = kReaderCarry + kReadBlockSize + kBlockAlignment;

// The writer's block: a write block and room behind it for the line that crosses its end.
constexpr std::size_t kWriterBlockBytes = kWriteBlockSize + kLineBufferSize;

// Puts a NUL behind the first nEnd among the first nLength bytes of pBuffer, or at pBuffer[nLength]
// when there is none (pBuffer must hold nLength + 1 bytes). Gives pBuffer.
char* CutAfterNewline(char* pBuffer, std::size_t nLength, char nEnd);

class CLineWriter;

class CLineReader
{
  public:
    // pBlock: kReaderBlockBytes bytes, pBlock + kReaderCarry aligned to kBlockAlignment. pLine: the
    // input line buffer (kLineBufferSize bytes). nConverterReach: the converter reads no input
    // byte at or past this offset. pWriter, when set, is told to write out what it holds of the
    // block before the block is refilled.
    CLineReader(CInputFile& file, char* pBlock, char* pLine, std::size_t nConverterReach,
                CLineWriter* pWriter);

    // Reads the next line. Gives its length (0 at the end of the input or on a read error, and
    // then nothing was read); in pView where the converter finds it: the line buffer, or the
    // block when the line is at least nConverterReach long, so that the converter sees in the
    // block exactly the bytes it would see in the line buffer; and in bNoNul whether the line is
    // known to hold no NUL byte (false: not known). A line in the block stays there, writable,
    // until the next call.
    std::size_t GetLine(char*& pView, bool& bNoNul);

    [[nodiscard]] bool Failed() const { return m_bFailed; }
    [[nodiscard]] int Errno() const { return m_nErrno; }

  private:
    void CatchUp();
    bool Fill();

    CInputFile& m_file;
    char* const m_pArea; // the aligned read area
    char* const m_pLine;
    const std::size_t m_nReach;
    CLineWriter* const m_pWriter;
    char* m_pPos           = nullptr;
    char* m_pEnd           = nullptr;
    const char* m_pPending = nullptr; // a line handed over in the block, not yet in pLine
    bool m_bEnd            = false;
    bool m_bFailed         = false;
    int m_nErrno           = 0;
};

class CLineWriter
{
  public:
    // pBlock: kWriterBlockBytes bytes, aligned to kBlockAlignment.
    CLineWriter(COutputFile& file, char* pBlock) : m_file(file), m_pBlock(pBlock) {}

    // Writes the bytes of pszLine in front of its first NUL.
    void PutLine(const char* pszLine);

    // Room for nData bytes (at most kLineBufferSize) behind what is buffered, to be filled and
    // then committed; null after a write error.
    char* Reserve(std::size_t nData);
    void Commit(std::size_t nData);

    // Writes nData bytes that stay where they are until ReleaseInPlace() (the reader's block);
    // runs that follow each other in memory are written with one call.
    void PutInPlace(const char* pData, std::size_t nData);

    // Writes out the bytes held in place.
    void ReleaseInPlace();

    // Writes out everything buffered; false when any write failed.
    bool Finish();

    [[nodiscard]] bool Failed() const { return m_bFailed; }
    [[nodiscard]] int Errno() const { return m_nErrno; }

  private:
    void WriteFullBlock();
    void FlushBlock();
    void Write(const char* pData, std::size_t nData);

    COutputFile& m_file;
    char* const m_pBlock;
    std::size_t m_nUsed     = 0;
    std::uint64_t m_nOffset = 0; // the bytes written to the file so far
    const char* m_pInPlace  = nullptr;
    std::size_t m_nInPlace  = 0;
    bool m_bFailed          = false;
    int m_nErrno            = 0;
};

} // namespace tovra

#endif // TOVRA_LIBRARY_LINEIO_H
