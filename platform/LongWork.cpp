#include "platform/LongWork.h"

#include "platform/engine/Dao.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>

namespace tv {

namespace {

struct Shown
{
    QPointer<QProgressDialog> dialog;
    QElapsedTimer sincePaint;
    int depth = 0;
};

Shown &shown()
{
    static Shown s;
    return s;
}

void observe(dao::LongWork step, double done, qint64 rows)
{
    Shown &s = shown();
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    switch (step) {
    case dao::LongWork::Begins:
        if (s.depth++ > 0)
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (rows >= LongWorkRows) {
            auto *d = new QProgressDialog(QStringLiteral("Preparing the card file for faster lists and searches; "
                                                         "this is done once."),
                                          QString(), 0, 1000, QApplication::activeWindow());
            d->setObjectName(QStringLiteral("longWorkProgress"));
            d->setWindowTitle(QStringLiteral("Please wait"));
            // Not modal: a modal one reads the window system's events as
            // its value is set, and nothing may run while the file is busy.
            d->setWindowModality(Qt::NonModal);
            d->setMinimumDuration(0);
            d->setAutoClose(false);
            d->setAutoReset(false);
            d->setValue(0);
            d->show();
            s.dialog = d;
            // Shown before the work starts; while it runs nothing but the
            // window's own painting happens (the card file is busy).
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        s.sincePaint.start();
        return;
    case dao::LongWork::GoesOn:
        if (s.dialog && s.sincePaint.elapsed() >= 100) {
            s.dialog->setValue(int(done * 1000));
            s.dialog->repaint();
            s.sincePaint.restart();
        }
        return;
    case dao::LongWork::Ends:
        if (s.depth == 0 || --s.depth > 0)
            return;
        if (s.dialog) {
            s.dialog->close();
            s.dialog->deleteLater();
        }
        QApplication::restoreOverrideCursor();
        return;
    }
}

}  // namespace

void ShowLongWork()
{
    dao::setLongWorkObserver(observe);
}

}  // namespace tv
