/*
 * Serves the sprayer's text one chunk at a time from a CStdioFile the caller owns, starting over
 * at the first chunk after the last. Restart resets the state and reads the first chunk. Each Take
 * hands back the held chunk and reads the next, so only one chunk is kept in memory. ReadChunk
 * reads by words or by lines and adds the bytes it reads to a total shared by every source.
 */
#include "quillstorm/spraysource.h"

#include <string>
#include <string_view>

#include "platform/crt/crt.h"

namespace {

// Bit value 2 of nChunkMode selects word chunks; with it clear, chunks are lines.
constexpr int kWordMode = 2;

}  // namespace

void CSpraySource::Restart(CStdioFile* pFile, int nChunkMode) {
    m_pFile = pFile;
    m_bWords = (nChunkMode & kWordMode) ? TRUE : FALSE;
    m_bHasChunk = FALSE;
    m_strNext.Empty();
    m_strError.Empty();
    m_bErrorSaid = FALSE;
    // kUnknown in both means no read has reached the end yet, so the first end check in Take
    // always reads.
    m_nLastChunkEnd = m_nLengthAtEnd = kUnknown;
    if (!m_pFile) return;
    m_pFile->SeekToBegin();
    m_bHasChunk = ReadChunk(m_strNext);
}

void CSpraySource::Close() {
    m_pFile = nullptr;
    m_bHasChunk = FALSE;
    m_strNext.Empty();
}

CString CSpraySource::Take() {
    const CString strChunk = m_strNext;
    if (!m_bHasChunk || !m_pFile) return strChunk;
    BOOL bRead = FALSE;
    try {
        const ULONGLONG nEnd = m_pFile->GetPosition();  // where the chunk taken ended
        // Position and length match the last time a read found nothing here, so the tail holds no
        // chunk: the read is skipped and the first chunk is read again.
        if (nEnd != m_nLastChunkEnd || m_pFile->GetLength() != m_nLengthAtEnd) {
            bRead = ReadChunk(m_strNext);
            if (!bRead) {
                m_nLastChunkEnd = nEnd;
                m_nLengthAtEnd = m_pFile->GetLength();
            }
        }
        if (!bRead) {  // the end: the first chunk again
            m_pFile->SeekToBegin();
            bRead = ReadChunk(m_strNext);
        }
    } catch (const CException& e) {
        // The text ends where the error is, as at the end of the file; the error is said once.
        if (!m_bErrorSaid) m_strError = e.GetErrorMessage();
        // Set even after TakeError emptied the message, so a later error stays unreported until
        // Restart.
        m_bErrorSaid = TRUE;
        try {
            m_pFile->SeekToBegin();
            bRead = ReadChunk(m_strNext);
        } catch (const CException&) {
            bRead = FALSE;
        }
    }
    if (!bRead) {
        m_bHasChunk = FALSE;
        m_strNext.Empty();
    }
    return strChunk;
}

CString CSpraySource::TakeError() {
    CString strError = m_strError;
    m_strError.Empty();
    return strError;
}

BOOL CSpraySource::ReadChunk(CString& strChunk) {
    strChunk.Empty();
    // The bytes this read takes, counted also when it throws.
    struct Counter {
        CStdioFile* pFile;
        ULONGLONG nStart;
        // Runs on every exit, a throw included, so bytes read before an error are still counted.
        ~Counter() {
            try {
                const ULONGLONG nEnd = pFile->GetPosition();
                if (nEnd > nStart) s_nBytesRead += nEnd - nStart;
            } catch (const CException&) {
            }
        }
    } counter{m_pFile, m_pFile->GetPosition()};

    if (m_bWords) {
        // Runs of graphic bytes; white space ends a run; other bytes are dropped.
        std::string word;
        char c;
        while (m_pFile->Read(&c, 1) == 1) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (crt::isgraph(u)) {
                word += c;
            } else if (crt::isspace(u) && !word.empty()) {
                strChunk = CString(std::string_view(word));
                return TRUE;
            }
        }
        if (word.empty()) return FALSE;
        strChunk = CString(std::string_view(word));
        return TRUE;
    }
    CString strLine;
    while (m_pFile->ReadString(strLine)) {
        if (strLine.IsEmpty()) continue;
        strChunk = strLine;
        return TRUE;
    }
    return FALSE;
}
