#include "store/SharedString.h"

#include <QSharedMemory>
#include <QtEndian>

#include <cstring>

namespace tv {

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
    CloseMapping();

    auto block = std::make_unique<QSharedMemory>(QStringLiteral("Telvora.SharedString.") + sName);
    bool isNew = block->create(BlockSize, QSharedMemory::ReadWrite);
    if (!isNew) {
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
    if (isNew)
        qToLittleEndian<qint32>(0, m_view);
    m_lastErr = 0;
    return true;
}

qint32 CSharedString::storedLength() const
{
    const qint32 n = qFromLittleEndian<qint32>(m_view);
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
    return QString::fromLatin1(reinterpret_cast<const char *>(m_view + 4), n);
}

void CSharedString::setData(const QString &text)
{
    AssertStub(m_view != nullptr, QString());
    if (!m_view) {
        m_lastErr = ErrNoBlock;
        return;
    }
    const QByteArray bytes = text.left(MaxTextBytes).toLatin1();
    qToLittleEndian<qint32>(qint32(bytes.size()), m_view);
    std::memcpy(m_view + 4, bytes.constData(), size_t(bytes.size()));
}

bool CSharedString::IsNull()
{
    AssertStub(m_view != nullptr, QString());
    if (!m_view) {
        m_lastErr = ErrNoBlock;
        return false;
    }
    return storedLength() <= 0;
}

void CSharedString::SetNull()
{
    AssertStub(m_view != nullptr, QString());
    if (!m_view) {
        m_lastErr = ErrNoBlock;
        return;
    }
    qToLittleEndian<qint32>(0, m_view);
}

}  // namespace tv
