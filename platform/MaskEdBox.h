// A one-line box that accepts only what its input mask allows: the
// number boxes of the card forms (mask "999999999999": up to twelve
// digits). An empty mask accepts any text. What the user types or pastes
// that the mask refuses is left out, and the box says so (keyRefused). Unlike a masked box with prompt
// characters, an empty box reports the empty text.
#pragma once

#include <QLineEdit>

class QRegularExpressionValidator;

namespace tv {

class MaskEdBox : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString Mask READ Mask WRITE setMask)

public:
    explicit MaskEdBox(QWidget *parent = nullptr);

    QString Mask() const { return m_mask; }
    // Mask characters: "9" and "0" a digit, "#" a digit, sign or blank,
    // "?" a letter, "A" and "a" a letter or digit, "&" and "C" any
    // character; every other character stands for itself. Every position
    // may be left out. Setting the mask leaves the shown text as it is.
    void setMask(const QString &mask);

signals:
    // The user typed or pasted text the mask does not take; the box kept
    // what it held.
    void keyRefused(const QString &typed);

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    QString m_mask;
    QRegularExpressionValidator *m_validator = nullptr;   // of m_validatorMask
    QString m_validatorMask;
};

}  // namespace tv
