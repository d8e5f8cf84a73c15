// The forms values reach the file in: text quoted for Like, text as
// UTF-8, dates.
#include "platform/engine/EngineInternal.h"

namespace dao {

// Wraps each of the four characters *, ?, # and [ in brackets so that a Like pattern matches it as
// itself. For example, "a?b" becomes "a[?]b", and every other character passes through unchanged.
QString LikeEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        if (c == u'*' || c == u'?' || c == u'#' || c == u'[')
            out += u'[' + QString(c) + u']';
        else
            out += c;
    }
    return out;
}

// Replaces each unpaired surrogate with U+FFFD before encoding. A high surrogate is unpaired when
// no low one follows it, and a low one is unpaired when no high one comes before it. Text without
// such a surrogate is encoded directly, with no copy made.
QByteArray utf8(QStringView text)
{
    const auto lone = [&](qsizetype i) {
        const QChar c = text[i];
        if (c.isHighSurrogate())
            return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
        return c.isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text[i].isSurrogate() || !lone(i))
            continue;
        // The copy is made at the first unpaired surrogate, so the loop resumes from there.
        // Pairing is judged on the unchanged view, so a replacement never changes how a neighbour
        // counts.
        QString whole = text.toString();
        for (qsizetype k = i; k < whole.size(); ++k)
            if (whole[k].isSurrogate() && lone(k))
                whole[k] = QChar::ReplacementCharacter;
        return whole.toUtf8();
    }
    return text.toUtf8();
}

// An invalid date, or any other type, gives a null QVariant. A string is trimmed and tried against
// the four forms in order, and the first valid result wins.
QVariant toDateValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime().isValid() ? v : QVariant();
    case QMetaType::QDate: return v.toDate().isValid() ? QVariant(QDateTime(v.toDate(), QTime(0, 0))) : QVariant();
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        static const char *const formats[] = {"yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm"};
        for (const char *f : formats) {
            const QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(f));
            if (dt.isValid())
                return dt;
        }
        return QVariant();
    }
    default: return QVariant();
    }
}

}  // namespace dao
