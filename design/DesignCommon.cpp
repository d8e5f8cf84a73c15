/*
 * Shared helpers for the design windows: one sets a widget's caption colour over a fixed
 * button-face background, and two build message texts the name checks show.
 */
#include "design/DesignCommon.h"

#include "platform/FixedColours.h"
#include "platform/OleColor.h"
#include "platform/Twips.h"
#include "shell/StringTable.h"
#include "store/NameChecks.h"

#include <QPalette>
#include <QWidget>

namespace tv {

void setTextColour(QWidget *w, const QColor &c)
{
    // A fixed text colour keeps the light face it was chosen for.
    const qint32 ole = toOleColor(c);
    // Both the Button and Window palette roles are set, so one call serves push buttons and labels
    // alike.
    setColourPair(w, QPalette::Button, SysColorButtonFace, QPalette::ButtonText, ole);
    setColourPair(w, QPalette::Window, SysColorButtonFace, QPalette::WindowText, ole);
}

QString forbiddenCharsMessage()
{
    // The forbidden characters stand on a second line, indented 23 spaces and followed by a space.
    return QStringLiteral("This string cannot contain any of the following characters:") + QStringLiteral("\r\n")
        + QString(23, QLatin1Char(' ')) + ForbiddenNameChars() + QLatin1Char(' ');
}

QString nameExistsMessage()
{
    return LoadResString(11002) + QStringLiteral("\r\n") + LoadResString(11014);
}

}  // namespace tv
