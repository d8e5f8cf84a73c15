#include "platform/MaskEdBox.h"

#include <QRegularExpressionValidator>

namespace tv {

MaskEdBox::MaskEdBox(QWidget *parent) : QLineEdit(parent)
{
}

void MaskEdBox::setMask(const QString &mask)
{
    m_mask = mask;
    if (mask.isEmpty()) {
        setValidator(nullptr);
        return;
    }
    // One validator per box while its mask stays the same: the card forms
    // clear the masks of their number boxes and set them again for every
    // card they show.
    if (!m_validator || m_validatorMask != mask) {
        QString pattern;
        for (const QChar c : mask) {
            switch (c.unicode()) {
            case '9':
            case '0': pattern += QStringLiteral("[0-9]?"); break;
            case '#': pattern += QStringLiteral("[0-9+\\- ]?"); break;
            case '?': pattern += QStringLiteral("\\p{L}?"); break;
            case 'A':
            case 'a': pattern += QStringLiteral("[\\p{L}0-9]?"); break;
            case '&':
            case 'C': pattern += QStringLiteral(".?"); break;
            default: pattern += QRegularExpression::escape(QString(c)) + QLatin1Char('?'); break;
            }
        }
        delete m_validator;
        m_validator = new QRegularExpressionValidator(QRegularExpression(pattern), this);
        m_validatorMask = mask;
    }
    if (validator() != m_validator)
        setValidator(m_validator);
}

}  // namespace tv
