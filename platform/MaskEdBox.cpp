#include "platform/MaskEdBox.h"

#include <QRegularExpressionValidator>

namespace tv {

MaskEdBox::MaskEdBox(QWidget *parent) : QLineEdit(parent)
{
}

void MaskEdBox::setMask(const QString &mask)
{
    // The same mask keeps its validator: the card forms set the masks of
    // their number boxes again for every card they show.
    if (mask == m_mask && mask.isEmpty() != (validator() != nullptr))
        return;
    m_mask = mask;
    delete validator();
    if (mask.isEmpty()) {
        setValidator(nullptr);
        return;
    }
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
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
}

}  // namespace tv
