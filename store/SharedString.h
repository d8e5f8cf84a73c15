// One text kept in a named block of shared memory, so that other programs
// of the same machine can read and write it under the same name.
//
// Block layout (65535 bytes): a 32-bit little-endian length L at offset 0,
// then L bytes of text in code page 1252 from offset 4 (no terminator), at most
// 65531 bytes. No lock is taken: a reader may see a length written before
// its bytes.
#pragma once

#include <QString>

#include <memory>

class QSharedMemory;

namespace tv {

class CSharedString
{
public:
    static constexpr int BlockSize = 65535;
    static constexpr int MaxTextBytes = BlockSize - 4;
    // Error codes LastErr reports besides the platform's own.
    static constexpr qint32 ErrNoBlock = 13;        // no block is held
    static constexpr qint32 ErrAlreadyExists = 183; // the block existed before Create

    CSharedString();
    ~CSharedString();
    CSharedString(const CSharedString &) = delete;
    CSharedString &operator=(const CSharedString &) = delete;

    // Creates the block named sName, or opens it when another holder made
    // it (its text is kept). A new block starts with an empty text.
    bool Create(const QString &sName);

    // The stored text; empty (and LastErr 13) when no block is held.
    QString Data();
    // Stores text; longer texts are cut to the block's 65531 bytes.
    void setData(const QString &text);

    qint32 LastErr() const { return m_lastErr; }
    // True when the stored text is empty; False (and LastErr 13) when no block is held.
    bool IsNull();
    // Empties the stored text.
    void SetNull();

private:
    void CloseMapping();
    // Read the stored length; a length outside 0..65531 (written by some
    // other program) counts as an empty text.
    qint32 storedLength() const;
    static void AssertStub(bool condition, const QString &message);

    std::unique_ptr<QSharedMemory> m_block;
    uchar *m_view = nullptr;
    qint32 m_lastErr = 0;
};

}  // namespace tv
