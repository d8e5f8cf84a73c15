#include "TestSupport.h"

#include <QDir>
#include <QSettings>

namespace tvtest {

void isolateSettings()
{
    static QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

TempFolder::TempFolder() = default;

QString TempFolder::path(const QString &fileName) const
{
    return QDir(m_dir.path()).filePath(fileName);
}

MsgRecorder::MsgRecorder()
{
    tv::testing::setMsgAnswerer([this](const tv::ShownMessage &m) {
        m_shown.append(m);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        const int buttons = m.style & 0x7;
        return (buttons == tv::vbYesNo || buttons == tv::vbYesNoCancel) ? int(tv::vbYes) : int(tv::vbOK);
    });
}

MsgRecorder::~MsgRecorder()
{
    tv::testing::setMsgAnswerer({});
}

}  // namespace tvtest
