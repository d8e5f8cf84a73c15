// The "-wal" file SQLite keeps beside a database in WAL journal mode, read
// as SQLite reads it when it recovers the file.
#include "platform/engine/WalFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace dao::maintenance {

namespace {

constexpr quint32 kMagic = 0x377f0682;   // the low bit tells the checksums' byte order
constexpr quint32 kVersion = 3007000;
constexpr int kHeader = 32, kFrameHeader = 24;

quint32 word(const QByteArray &b, int at)
{
    return qFromBigEndian<quint32>(b.constData() + at);
}

// SQLite's running checksum of the words in bytes [at, at + n).
void checksum(const QByteArray &b, int at, int n, bool bigEndian, quint32 &s0, quint32 &s1)
{
    const char *p = b.constData() + at;
    for (int i = 0; i + 8 <= n; i += 8) {
        const quint32 x0 = bigEndian ? qFromBigEndian<quint32>(p + i) : qFromLittleEndian<quint32>(p + i);
        const quint32 x1 = bigEndian ? qFromBigEndian<quint32>(p + i + 4) : qFromLittleEndian<quint32>(p + i + 4);
        s0 += x0 + s1;
        s1 += x1 + s0;
    }
}

// Whether the file holds any byte other than zero: a header that cannot be
// read over nothing lost nothing.
bool holdsAnything(QFile &f)
{
    if (!f.seek(0))
        return true;
    while (!f.atEnd()) {
        const QByteArray b = f.read(1 << 16);
        if (b.isEmpty())
            return true;
        if (b.count('\0') != b.size())
            return true;
    }
    return false;
}

}  // namespace

WalContent readWal(const QString &walPath)
{
    WalContent c;
    const QFileInfo fi(walPath);
    if (!fi.exists())
        return c;
    c.exists = true;
    c.size = fi.size();
    QFile f(walPath);
    if (!f.open(QIODevice::ReadOnly)) {
        c.damaged = c.size > 0;
        return c;
    }
    if (c.size == 0)
        return c;
    const QByteArray header = f.read(kHeader);
    const quint32 magic = header.size() == kHeader ? word(header, 0) : 0;
    const quint32 pageSize = header.size() == kHeader ? word(header, 8) : 0;
    const bool bigEndian = (magic & 1) != 0;
    quint32 s0 = 0, s1 = 0;
    if (header.size() == kHeader)
        checksum(header, 0, kHeader - 8, bigEndian, s0, s1);
    if (header.size() < kHeader || (magic & ~1u) != kMagic || word(header, 4) != kVersion || pageSize < 512 || pageSize > 65536
        || (pageSize & (pageSize - 1)) != 0 || s0 != word(header, 24) || s1 != word(header, 28)) {
        c.damaged = holdsAnything(f);
        return c;
    }
    const quint32 salt1 = word(header, 16), salt2 = word(header, 20);
    const int frameSize = kFrameHeader + int(pageSize);
    qint64 frames = 0;
    bool unbroken = true;
    for (;;) {
        const QByteArray frame = f.read(frameSize);
        if (frame.size() < 16)
            break;
        const bool thisRun = word(frame, 8) == salt1 && word(frame, 12) == salt2;
        const quint32 commit = word(frame, 4);
        if (unbroken) {
            if (frame.size() == frameSize && thisRun && word(frame, 0) != 0) {
                quint32 a = s0, b = s1;
                checksum(frame, 0, 8, bigEndian, a, b);
                checksum(frame, kFrameHeader, int(pageSize), bigEndian, a, b);
                if (a == word(frame, 16) && b == word(frame, 20)) {
                    s0 = a;
                    s1 = b;
                    ++frames;
                    if (commit != 0)
                        c.framesApplied = frames;
                    continue;
                }
            }
            unbroken = false;
        }
        // Past the unbroken run: a commit of this run is one SQLite skips.
        if (thisRun && commit != 0) {
            c.damaged = true;
            break;
        }
        if (frame.size() < frameSize)
            break;
    }
    return c;
}

}  // namespace dao::maintenance
