#include "platform/MaskEdBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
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

void MaskEdBox::keyPressEvent(QKeyEvent *e)
{
    // What the key puts in: its character, or the clipboard's text for a
    // paste. Whether the mask takes the text with it in place of the
    // selection is settled before the box handles the key.
    QString typed;
    if (e == QKeySequence::Paste) {
        typed = QGuiApplication::clipboard()->text();
    } else if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        typed = e->text();
        if (typed.isEmpty() || !typed.at(0).isPrint())
            typed.clear();
    }
    bool refused = false;
    if (!typed.isEmpty() && !isReadOnly() && validator()) {
        QString candidate = text();
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        const int length = hasSelectedText() ? int(selectedText().size()) : 0;
        candidate.replace(start, length, typed);
        int pos = start + int(typed.size());
        refused = validator()->validate(candidate, pos) == QValidator::Invalid;
    }
    QLineEdit::keyPressEvent(e);
    if (refused)
        emit keyRefused(typed);
}

}  // namespace tv
