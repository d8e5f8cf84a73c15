#include "platform/LengthLimit.h"

#include "platform/MsgBox.h"
#include "platform/engine/TextRules.h"

#include <QLineEdit>
#include <QPointer>
#include <QValidator>

namespace tv {

namespace {

// Tells the user, once the edit is done, that a text was cut; told once
// for an edit however often it is cut. Nothing is told once owner is gone.
void tellCut(QObject *owner, QLineEdit *box, int maxLength, bool &pending)
{
    if (pending)
        return;
    pending = true;
    QPointer<QLineEdit> guard(box);
    QMetaObject::invokeMethod(
        owner,
        [guard, maxLength, &pending] {
            pending = false;
            MsgBox(QStringLiteral("This name can have at most %1 characters; the text was cut to fit.").arg(maxLength),
                   vbOKOnly | vbInformation);
            if (guard)
                guard->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

// Characters as the user sees them: an emoji, a flag or a letter with its
// accents is one, and is kept or cut as a whole. The length of what of
// text fits, or -1 when all of it does.
qsizetype cutFor(const QString &text, int maxLength)
{
    if (text.size() <= maxLength || dao::text::characterCount(text) <= maxLength)
        return -1;
    return dao::text::firstCharacters(text, maxLength);
}

class CutNotice : public QValidator
{
public:
    CutNotice(QLineEdit *box, int maxLength) : QValidator(box), m_box(box), m_max(maxLength) {}

    State validate(QString &input, int &pos) const override
    {
        const qsizetype keep = cutFor(input, m_max);
        if (keep < 0)
            return Acceptable;
        input.truncate(keep);
        pos = int(qMin<qsizetype>(pos, keep));
        tellCut(const_cast<CutNotice *>(this), m_box, m_max, m_pending);
        return Acceptable;
    }

private:
    QPointer<QLineEdit> m_box;
    int m_max;
    mutable bool m_pending = false;
};

// The limit on what the user puts into a box, kept with the box.
class TypedLimit : public QObject
{
public:
    explicit TypedLimit(QLineEdit *box) : QObject(box), m_box(box)
    {
        setObjectName(QStringLiteral("typedLengthLimit"));
        connect(box, &QLineEdit::textEdited, this, [this](const QString &text) {
            const qsizetype keep = m_max > 0 ? cutFor(text, m_max) : -1;
            if (keep < 0)
                return;
            const int pos = int(qMin<qsizetype>(m_box->cursorPosition(), keep));
            m_box->setText(text.left(keep));
            m_box->setCursorPosition(pos);
            tellCut(this, m_box, m_max, m_pending);
        });
    }
    int m_max = 0;

private:
    QLineEdit *m_box;
    bool m_pending = false;
};

}  // namespace

void limitLength(QLineEdit *box, int maxLength)
{
    // The box itself takes any length; the check cuts and tells.
    box->setMaxLength(32767);
    box->setValidator(new CutNotice(box, maxLength));
}

void limitTypedLength(QLineEdit *box, int maxLength)
{
    auto *limit = static_cast<TypedLimit *>(
        box->findChild<QObject *>(QStringLiteral("typedLengthLimit"), Qt::FindDirectChildrenOnly));
    if (!limit)
        limit = new TypedLimit(box);
    limit->m_max = maxLength;
}

}  // namespace tv
