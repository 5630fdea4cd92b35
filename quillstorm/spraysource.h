// CSpraySource: the text sprayer's source text, read as a stream a chunk at a time.
//
// The chunks are those of the whole file in order, and after the last one the first again: in word
// mode the runs of graphic bytes (white space ends a run, any other byte is dropped without ending
// it), otherwise the non-empty lines (text mode: CR LF reads as a line end). Only the chunk next in
// line is held, however large the file, and a change of mode reads from the beginning again without
// reading the rest: the work and memory follow the chunks sprayed, not the file.
//
// The file is read where it stands at each chunk: a file that changes while it is sprayed gives its
// new chunks (one that empties gives none). A read error ends the text where it happened, as the end
// of the file does; the error is kept for the caller to report, once until the source starts again.
#pragma once

#include <cstdint>

#include "platform/afx/afx.h"

class CSpraySource {
public:
    // Starts again at the beginning of pFile (not owned; NULL: no source), chunking by words when
    // nChunkMode has bit 2, else by lines, and reads the first chunk. A seek or read error is thrown
    // (CFileException) and leaves no chunk.
    void Restart(CStdioFile* pFile, int nChunkMode);
    // No source: no chunk, nothing held.
    void Close();

    // The source holds a chunk (else every spray step does nothing).
    BOOL HasChunk() const { return m_bHasChunk; }
    // The chunk next in line (empty without one).
    const CString& Peek() const { return m_strNext; }
    // The chunk next in line, and the one after it read (after the last chunk, the first again).
    CString Take();

    // The message of a read error met since the last call, then empty.
    CString TakeError();

    // Bytes read from files so far, by every source: a measure of the work of reading.
    static uint64_t GetBytesRead() { return s_nBytesRead; }

private:
    // The next chunk from where the file stands into strChunk; FALSE at its end.
    BOOL ReadChunk(CString& strChunk);

    CStdioFile* m_pFile = nullptr;
    BOOL m_bWords = FALSE;
    // Where the last chunk ended the last time a read went on to the end of the file, and the file's
    // length then (kUnknown: not yet): what follows it holds no chunk, and is not read again at
    // every round while the file keeps that length.
    static constexpr ULONGLONG kUnknown = ~0ULL;
    ULONGLONG m_nLastChunkEnd = kUnknown;
    ULONGLONG m_nLengthAtEnd = kUnknown;
    BOOL m_bErrorSaid = FALSE;  // a read error since the start was kept for the caller (said once)
    BOOL m_bHasChunk = FALSE;
    CString m_strNext;
    CString m_strError;
    static inline uint64_t s_nBytesRead = 0;
};
