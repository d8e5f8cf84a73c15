/*
 * Holds one text in a named QSharedMemory block and converts between QString and code page 1252
 * bytes with the two local helpers. Create makes or attaches the block and points m_block and
 * m_view at its mapped data. Data, setData, IsNull and SetNull all need that view and set LastErr
 * to 13 when it is missing. Every read of the length prefix goes through storedLength, which
 * bounds it so that a bad value from another writer cannot push a read past the block.
 * CloseMapping detaches the block; Create calls it before taking a new block and the destructor
 * calls it last.
 */
#include "store/SharedString.h"

#include <QSharedMemory>
#include <QtEndian>

#include <cstring>

namespace tv {

namespace {

// Code page 1252: Latin-1, except that 0x80-0x9F hold the euro sign and
// the typographic marks; its five unused bytes stand for themselves, as
// the system's conversion treats them.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Each byte gives one UTF-16 unit: bytes 0x80 to 0x9F through the table, every other byte to the
// code point of the same value.
QString from1252(const uchar *bytes, qsizetype n)
{
    QString text(n, Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < n; ++i) {
        const uchar b = bytes[i];
        out[i] = QChar((b >= 0x80 && b < 0xA0) ? kHigh1252[b - 0x80] : char16_t(b));
    }
    return text;
}

// One byte a character; what the code page lacks becomes "?" (a pair of
// surrogates counts as one character).
QByteArray to1252(const QString &text, qsizetype maxBytes)
{
    QByteArray bytes;
    bytes.reserve(qMin(text.size(), maxBytes));
    // Stops once maxBytes bytes are written; the rest of the text is dropped.
    for (qsizetype i = 0; i < text.size() && bytes.size() < maxBytes; ++i) {
        const char16_t c = text.at(i).unicode();
        char byte = '?';
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            byte = char(c);
        } else {
            // Searches the 32-entry table for a character outside the directly mapped ranges; with
            // no match the byte stays "?".
            for (int k = 0; k < 32; ++k)
                if (kHigh1252[k] == c) {
                    byte = char(0x80 + k);
                    break;
                }
            // A high surrogate followed by a low one skips the low, so a character beyond the BMP
            // gives one "?", not two.
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
        }
        bytes.append(byte);
    }
    return bytes;
}

}  // namespace

CSharedString::CSharedString() = default;

CSharedString::~CSharedString()
{
    if (m_block)
        CloseMapping();
}

void CSharedString::AssertStub(bool condition, const QString &message)
{
    Q_UNUSED(condition);
    Q_UNUSED(message);
}

void CSharedString::CloseMapping()
{
    if (m_block && m_block->isAttached())
        m_block->detach();
    m_block.reset();
    m_view = nullptr;
}

bool CSharedString::Create(const QString &sName)
{
    if (sName.isEmpty())
        return false;
    // Any earlier block is released first, so a failed Create leaves no block held.
    CloseMapping();

    auto block = std::make_unique<QSharedMemory>(QStringLiteral("Telvora.SharedString.") + sName);
    bool isNew = block->create(BlockSize, QSharedMemory::ReadWrite);
    if (!isNew) {
        // When the block already exists it is attached instead. Any other error, or a failed
        // attach, returns the platform's code, or -1 when it reports none.
        if (block->error() != QSharedMemory::AlreadyExists || !block->attach(QSharedMemory::ReadWrite)) {
            m_lastErr = block->error() == QSharedMemory::NoError ? -1 : qint32(block->error());
            return false;
        }
        m_lastErr = ErrAlreadyExists;
    } else {
        m_lastErr = 0;
    }
    if (!block->data()) {
        m_lastErr = qint32(block->error());
        return false;
    }
    m_block = std::move(block);
    m_view = static_cast<uchar *>(m_block->data());
    // Only a block this call created gets its length zeroed; an attached block keeps the other
    // holder's text.
    if (isNew)
        qToLittleEndian<qint32>(0, m_view);
    m_lastErr = 0;
    return true;
}

qint32 CSharedString::storedLength() const
{
    const qint32 n = qFromLittleEndian<qint32>(m_view);
    // For example, a length of 70000 left by another program reads as 0.
    return (n < 0 || n > MaxTextBytes) ? 0 : n;
}

QString CSharedString::Data()
{
    AssertStub(m_view != nullptr, QString());
    if (!m_view) {
        m_lastErr = ErrNoBlock;
        return QString();
    }
    const qint32 n = storedLength();
    if (n == 0)
        return QString();
    // The text starts after the 4-byte length.
    return from1252(m_view + 4, n);
}

void CSharedString::setData(const QString &text)
{
    AssertStub(m_view != nullptr, QString());
    if (!m_view) {
        m_lastErr = ErrNoBlock;
        return;
    }
    const QByteArray bytes = to1252(text, MaxTextBytes);
    qToLittleEndian<qint32>(qint32(bytes.size()), m_view);
    // At most MaxTextBytes bytes are copied, so the copy ends within the block: 4 + 65531 = 65535.
    std::memcpy(m_view + 4, bytes.constData(), size_t(bytes.size()));
}

bool CSharedString::IsNull()
{
    AssertStub(m_view != nullptr, QString());
    if (!m_view) {
        m_lastErr = ErrNoBlock;
        return false;
    }
    // storedLength is never negative, so this is true exactly when the length is 0.
    return storedLength() <= 0;
}

void CSharedString::SetNull()
{
    AssertStub(m_view != nullptr, QString());
    if (!m_view) {
        m_lastErr = ErrNoBlock;
        return;
    }
    // Only the length is zeroed; the old bytes stay in the block but are no longer read.
    qToLittleEndian<qint32>(0, m_view);
}

}  // namespace tv
