#include "platform/LengthLimit.h"

#include "platform/MsgBox.h"
#include "platform/engine/TextRules.h"

#include <QLineEdit>
#include <QPointer>
#include <QValidator>

namespace tv {

namespace {

class CutNotice : public QValidator
{
public:
    CutNotice(QLineEdit *box, int maxLength) : QValidator(box), m_box(box), m_max(maxLength) {}

    int maxLength() const { return m_max; }

    State validate(QString &input, int &pos) const override
    {
        // Characters as the user sees them: an emoji, a flag or a letter
        // with its accents is one, and is kept or cut as a whole.
        if (input.size() <= m_max || dao::text::characterCount(input) <= m_max)
            return Acceptable;
        const qsizetype keep = dao::text::firstCharacters(input, m_max);
        input.truncate(keep);
        pos = int(qMin<qsizetype>(pos, keep));
        if (!m_pending) {
            m_pending = true;
            // Told after the box has taken the cut text.
            QMetaObject::invokeMethod(
                const_cast<CutNotice *>(this),
                [this] {
                    m_pending = false;
                    MsgBox(QStringLiteral("This name can have at most %1 characters; the text was cut to fit.")
                               .arg(m_max),
                           vbOKOnly | vbInformation);
                    if (m_box)
                        m_box->setFocus(Qt::OtherFocusReason);
                },
                Qt::QueuedConnection);
        }
        return Acceptable;
    }

private:
    QPointer<QLineEdit> m_box;
    int m_max;
    mutable bool m_pending = false;
};

}  // namespace

void limitLength(QLineEdit *box, int maxLength)
{
    // The box itself takes any length; the check cuts and tells.
    box->setMaxLength(32767);
    box->setValidator(new CutNotice(box, maxLength));
}

}  // namespace tv
