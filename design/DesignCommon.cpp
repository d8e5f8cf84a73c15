#include "design/DesignCommon.h"

#include "platform/Twips.h"
#include "shell/StringTable.h"
#include "store/NameChecks.h"

#include <QPalette>
#include <QWidget>

namespace tv {

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPx(left), twipsToPx(top), twipsToPx(width), twipsToPx(height));
}

void setTextColour(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::ButtonText, c);
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}

QString forbiddenCharsMessage()
{
    return QStringLiteral("This string cannot contain any of the following characters:") + QStringLiteral("\r\n")
        + QString(23, QLatin1Char(' ')) + ForbiddenNameChars() + QLatin1Char(' ');
}

QString nameExistsMessage()
{
    return LoadResString(11002) + QStringLiteral("\r\n") + LoadResString(11014);
}

}  // namespace tv
