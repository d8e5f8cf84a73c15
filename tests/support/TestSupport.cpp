#include "TestSupport.h"

#include "platform/engine/Dao.h"
#include "store/Global.h"

#include <sqlite3.h>

#include <QDir>
#include <QSettings>

namespace tvtest {

void isolateSettings()
{
    static QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

void closeCardFile()
{
    if (tv::Db.isOpen())
        tv::Db.Close();
    tv::Db = dao::Database();
    tv::NoDatabase = true;
    tv::CurrentDbPath.clear();
    tv::CurrentDbTitle.clear();
    tv::CurrentCardIndex = 0;
    tv::CardDirty = false;
}

std::function<void()> anotherCopyRuns(const QString &sql)
{
    return [sql] {
        dao::Database theirs = dao::DBEngine::OpenDatabase(tv::Db.Name());
        theirs.Execute(sql);
        theirs.Close();
    };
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

BeforeNextTransaction::BeforeNextTransaction(sqlite3 *db, std::function<void()> work) : m_db(db), m_work(std::move(work))
{
    sqlite3_trace_v2(
        m_db, SQLITE_TRACE_STMT,
        [](unsigned, void *ctx, void *, void *sql) {
            auto *self = static_cast<BeforeNextTransaction *>(ctx);
            if (!self->m_ran && QByteArray(static_cast<const char *>(sql)).trimmed().toUpper().startsWith("BEGIN")) {
                self->m_ran = true;
                self->m_work();
            }
            return 0;
        },
        this);
}

BeforeNextTransaction::~BeforeNextTransaction()
{
    sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
}

}  // namespace tvtest
