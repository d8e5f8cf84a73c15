// Every child window the tool bars and menus open, at the main window's
// designed size: each control can be brought into view in the child-window
// area, and no caption is cut.
#include "TestSupport.h"
#include "platform/FocusFrame.h"

#include "cards/CardForms.h"
#include "design/DesignForms.h"
#include "platform/Placement.h"
#include "platform/engine/Dao.h"
#include "search/SearchForms.h"
#include "shell/Main.h"
#include "shell/MainWindowPlace.h"
#include "shell/ShellWindows.h"
#include "shell/ToolBarCtrl.h"
#include "shell/Pictures.h"
#include "shell/frmOptions.h"
#include "cards/CardEditing.h"
#include "cards/frmReminder.h"
#include "platform/FileDialogs.h"
#include "platform/MsgBox.h"
#include "store/CardFileBuilder.h"
#include "store/Global.h"
#include "store/Settings.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QProcess>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <numeric>

using tv::Main;
using namespace tvtest;

namespace {

// A card file as a user makes it: long field names of every type.
QString makeCardFile(const QString &path)
{
    tv::CardFileDesign d;
    d.mainField = QStringLiteral("CompanyName");   // as long as a main field's name may be
    d.pageNames[0] = QStringLiteral("General");
    d.pageNames[1] = QStringLiteral("Visits");
    d.fields = {{1, QStringLiteral("City"), tv::FieldText},
                {1, QStringLiteral("Employees"), tv::FieldNumber},
                {1, QStringLiteral("Active customer"), tv::FieldYesNo},
                {1, QStringLiteral("Next visit"), tv::FieldDate},
                {2, QStringLiteral("Last order"), tv::FieldDate},
                {2, QStringLiteral("Telephone"), tv::FieldText}};
    tv::WriteCardFile(path, d);
    dao::Database db = dao::DBEngine::OpenDatabase(path);
    db.Execute(QStringLiteral("INSERT INTO MainData ([Index@], [CompanyName], [City], [Employees], [Active customer], "
                              "[Next visit], [Last order], [Telephone], [Remarks]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {1204, QStringLiteral("Copperfield & Sons"), QStringLiteral("Bath"), 123456789012.0, true,
                QDateTime(QDate(2026, 12, 24), QTime(0, 0)), QDateTime(QDate(2026, 9, 30), QTime(0, 0)),
                QStringLiteral("0117 496 0321"), QStringLiteral(" ")});
    db.Close();
    return path;
}

// The next start opens file, in a window of the designed size.
void startsOn(const QString &file)
{
    for (const char *k : {"Window", "Index"})
        tv::SaveSetting(QStringLiteral("Load"), QString::fromLatin1(k), QString());
    tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Path"), file);
}

void activate(Main &w)
{
    QEvent e(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&w, &e);
}

// Starts w as the program starts its main window (on the file startsOn
// chose) and shows it.
void start(Main &w)
{
    w.endProcess = [] {};
    w.Form_Load();
    w.show();
}

bool below(QWidget *w, QWidget *top, const QMetaObject &kind)
{
    for (QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (kind.cast(p))
            return true;
    return false;
}

QString nameOf(const QWidget *w)
{
    QString text;
    if (auto *l = qobject_cast<const QLabel *>(w))
        text = l->text();
    else if (auto *b = qobject_cast<const QAbstractButton *>(w))
        text = b->text();
    return QStringLiteral("%1 %2 \"%3\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text);
}

// The caption of a label, button, check box or option button shows whole.
int captionRoom(QWidget *w, int *need)
{
    const QFontMetrics fm = w->fontMetrics();
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->text().isEmpty() || l->wordWrap() || !l->pixmap().isNull() || Qt::mightBeRichText(l->text()))
            return -1;
        *need = fm.horizontalAdvance(l->text());
        return l->contentsRect().width();
    }
    auto *b = qobject_cast<QAbstractButton *>(w);
    if (!b || b->text().isEmpty())
        return -1;
    QString text = b->text();
    text.remove(u'&');
    *need = fm.horizontalAdvance(text);
    if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w))
        return w->width() - w->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w);
    return w->width() - 4;
}

// The desktop's theme arrives (or changes) while the program runs and gives
// each class of control a face of its own, two points larger than the
// program's, as desktop themes do; every window is told.
void desktopFontTwoPointsLarger()
{
    QFont larger = QApplication::font();
    larger.setPointSizeF(QApplication::font().pointSizeF() + 2);
    larger.setStretch(QFont::Unstretched);
    for (const char *name : {"QLabel", "QPushButton", "QCheckBox", "QRadioButton", "QToolButton", "QLineEdit",
                             "QComboBox", "QAbstractItemView", "QHeaderView", "QTabBar", "QGroupBox"})
        QApplication::setFont(larger, name);
    QEvent changed(QEvent::ThemeChange);
    for (QWidget *w : QApplication::topLevelWidgets())
        QCoreApplication::sendEvent(w, &changed);
    QCoreApplication::sendEvent(qApp, &changed);
    QTest::qWait(20);
}

// The desktop's Qt settings (qt6ct and the like) give the whole program a
// 14-point face once it runs: the application's font is set anew, which
// drops the faces of the classes, and every window is told.
void desktopFontFourteenPoints()
{
    QFont large = QApplication::font();
    large.setPointSizeF(14);
    large.setStretch(QFont::Unstretched);
    QApplication::setFont(large);
    QTest::qWait(20);
}

// Every caption of a window that shows is whole.
QString captionCut(QWidget *window)
{
    for (QWidget *c : window->findChildren<QWidget *>()) {
        if (!c->isVisible())
            continue;
        int need = 0;
        const int room = captionRoom(c, &need);
        if (room >= 0 && need > room)
            return QStringLiteral("%1 needs %2, has %3").arg(nameOf(c)).arg(need).arg(room);
        // Nor does it reach past its window's edge.
        if (room >= 0 && !window->rect().contains(QRect(c->mapTo(window, QPoint(0, 0)), c->size())))
            return QStringLiteral("%1 past the edge of %2").arg(nameOf(c), window->objectName());
    }
    return QString();
}

// Every button of a window that is shown lies on the screen's free area.
QString buttonOffScreen(QWidget *window)
{
    const QRect free = window->screen()->availableGeometry();
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || below(b, window, QAbstractScrollArea::staticMetaObject))
            continue;
        const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
        if (!free.contains(r))
            return QStringLiteral("%1 at %2,%3 %4x%5 off the screen %6x%7")
                .arg(nameOf(b)).arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height())
                .arg(free.width()).arg(free.height());
    }
    return QString();
}

// The opaque part of a picture touches none of its edges: nothing of it is
// cut off (the icons stand inside a margin of the tile).
QString pictureCut(const QPixmap &pm, int edge)
{
    if (pm.deviceIndependentSize().toSize() != QSize(edge, edge))
        return QStringLiteral("shown %1x%2, not %3").arg(pm.deviceIndependentSize().width())
            .arg(pm.deviceIndependentSize().height()).arg(edge);
    const QImage img = pm.toImage();
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
    if (box.isEmpty())
        return QStringLiteral("empty");
    const int left = box.left(), right = img.width() - 1 - box.right();
    const int top = box.top(), bottom = img.height() - 1 - box.bottom();
    if (std::min({left, right, top, bottom}) < 1)
        return QStringLiteral("margins %1 %2 %3 %4 of %5x%6").arg(left).arg(right).arg(top).arg(bottom)
            .arg(img.width()).arg(img.height());
    return QString();
}

}  // namespace

class WindowLayoutTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        isolateSettings();
        setUpLikeTheProgram();
    }

    void childWindowsWholeAndReachable_data();
    void childWindowsWholeAndReachable();
    void toolBarButtonsWholeAndReachable();
    void darkDesktopReadsTheSame_data();
    void darkDesktopReadsTheSame();
    void atScaleTwoOnASmallScreen();
    void dialogsWholeUnderADesktopFont_data();
    void dialogsWholeUnderADesktopFont();
};

// The modal dialogs with their captions whole and their buttons on the
// screen, under a face the desktop gives the program while it runs.
void WindowLayoutTest::dialogsWholeUnderADesktopFont_data()
{
    QTest::addColumn<QString>("dialog");
    for (const char *d : {"options", "reminder"})
        QTest::newRow(d) << QString::fromLatin1(d);
}

void WindowLayoutTest::dialogsWholeUnderADesktopFont()
{
    QFETCH(QString, dialog);
    const auto programLook = qScopeGuard([] { tv::setProgramLook(*qApp); });
    MsgRecorder rec;
    Main w;
    w.endProcess = [] {};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    desktopFontFourteenPoints();
    QStringList problems;
    tv::testing::setDialogAnswerer([&problems](QDialog *d) {
        QTest::qWait(20);
        for (const QString &p : {captionCut(d), buttonOffScreen(d)})
            if (!p.isEmpty())
                problems << p;
        return 0;
    });
    if (dialog == QLatin1String("options")) {
        tv::frmOptions options(&w);
        tv::execModal(&options);
    } else {
        tv::frmReminder reminder(&w);
        tv::execModal(&reminder);
    }
    tv::testing::setDialogAnswerer({});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
}

// At a scale factor of 2 on an 800x600 screen (a process of its own: the
// factor is read when the program starts): the main window opens whole on
// it, every button and box of the card form and the wizard can be brought
// onto it, the dialogs fit the screen with
// their buttons on it, the tool-bar pictures are whole, and the card form
// opens with its captions in view and whole under a larger desktop font.
void WindowLayoutTest::atScaleTwoOnASmallScreen()
{
    if (qEnvironmentVariableIsEmpty("TELVORA_SCALE_RUN")) {
        // An 800x600 screen.
        TempFolder config;
        QFile screens(config.path(QStringLiteral("screens.json")));
        QVERIFY(screens.open(QIODevice::WriteOnly));
        screens.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 800, "height": 600,
                           "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        screens.close();
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens.fileName());
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        env.insert(QStringLiteral("TELVORA_SCALE_RUN"), QStringLiteral("1"));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("atScaleTwoOnASmallScreen")});
        QVERIFY(run.waitForFinished(240000));
        QVERIFY2(run.exitCode() == 0, run.readAll().constData());
        return;
    }
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(400, 300));
    const auto programLook = qScopeGuard([] { tv::setProgramLook(*qApp); });

    for (tv::ToolBarKind bar : {tv::ToolBarKind::Small, tv::ToolBarKind::Large}) {
        const int edge = bar == tv::ToolBarKind::Small ? tv::SmallToolBarEdge : tv::LargeToolBarEdge;
        const tv::ImageList pictures = tv::ToolBarPictures(bar, tv::ButtonLook::Rest);
        for (int i = 0; i < pictures.size(); ++i) {
            const QString cut = pictureCut(pictures.at(i), edge);
            QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("picture %1 of %2: %3").arg(i).arg(edge).arg(cut)));
        }
    }

    TempFolder dir;
    const QString file = makeCardFile(dir.path(QStringLiteral("Shops.ddb")));
    for (const char *k : {"Window", "Index"})
        tv::SaveSetting(QStringLiteral("Load"), QString::fromLatin1(k), QString());
    tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Path"), file);
    tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Name"), QStringLiteral("Shops.ddb"));
    MsgRecorder rec;
    {
        Main w;
        start(w);
        activate(w);
        QTest::qWait(20);
        desktopFontTwoPointsLarger();

        // The dialogs, as the program opens them.
        QStringList seen;
        tv::testing::setDialogAnswerer([&seen](QDialog *d) {
            QCoreApplication::processEvents();
            seen << d->objectName();
            const QString off = buttonOffScreen(d);
            if (!off.isEmpty())
                qWarning("%s", qPrintable(off));
            return off.isEmpty() ? 0 : 1;
        });
        tv::frmOptions options(&w);
        QCOMPARE(tv::execModal(&options), 0);
        for (tv::FileDialogKind kind : {tv::FileDialogKind::New, tv::FileDialogKind::Open}) {
            QFileDialog files(&w);
            files.setOption(QFileDialog::DontUseNativeDialog);
            tv::FileDialogRequest request;
            request.kind = kind;
            request.title = kind == tv::FileDialogKind::New ? QStringLiteral("New") : QStringLiteral("Repair File");
            request.filter = QStringLiteral("Card files,*.ddb");
            tv::prepareFileDialog(files, request);
            files.setObjectName(request.title);
            QCOMPARE(tv::execModal(&files), 0);
        }
        tv::testing::setDialogAnswerer({});
        QCOMPARE(seen.size(), 3);

        // The main window opened whole on the screen's free area, room left
        // for the window manager's frame.
        const QSize free = QGuiApplication::primaryScreen()->availableGeometry().size();
        QVERIFY2(w.width() <= free.width() - 8 && w.height() <= free.height() - 32,
                 qPrintable(QStringLiteral("%1x%2 on %3x%4").arg(w.width()).arg(w.height()).arg(free.width())
                                .arg(free.height())));

        // The card form and the wizard: every button and box can be
        // brought onto the screen (the child-window area scrolls to it).
        for (const char *command : {"new card", "wizard"}) {
            if (QLatin1String(command) == QLatin1String("wizard")) {
                tv::testing::setFileAnswerer([&dir](const tv::FileDialogRequest &) {
                    return dir.path(QStringLiteral("New.ddb"));
                });
                w.file_new_Click();
                tv::testing::setFileAnswerer({});
            } else {
                w.ltTool_ButtonClick(1);
            }
            QTest::qWait(20);
            QMdiSubWindow *sub = w.mdiArea()->activeSubWindow();
            QVERIFY2(sub, command);
            QVERIFY2(sub->geometry().top() >= 0, command);
            for (QWidget *c : sub->widget()->findChildren<QWidget *>()) {
                const bool control = qobject_cast<QAbstractButton *>(c) || qobject_cast<QLineEdit *>(c)
                                     || qobject_cast<QPlainTextEdit *>(c);
                if (!control || !c->isVisible() || below(c, sub, QAbstractScrollArea::staticMetaObject)
                    || below(c, sub, QAbstractSpinBox::staticMetaObject)
                    || below(c, sub, QComboBox::staticMetaObject))
                    continue;
                tv::scrollChildAreaTo(w.mdiArea(), c);
                QCoreApplication::processEvents();
                const QRect r(c->mapToGlobal(QPoint(0, 0)), c->size().boundedTo(w.mdiArea()->viewport()->size()));
                QWidget *view = w.mdiArea()->viewport();
                const QRect area(view->mapToGlobal(QPoint(0, 0)), view->size());
                QVERIFY2(area.contains(r) && QGuiApplication::primaryScreen()->availableGeometry().contains(r),
                         qPrintable(QStringLiteral("%1: %2 at %3,%4 %5x%6").arg(QLatin1String(command), nameOf(c))
                                        .arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height())));
            }
            w.UnloadChildForms();
            QTest::qWait(20);
        }

        // The card form: opened with the captions of its rows in view,
        // whole.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.tool_ButtonClick(0);
        QTest::qWait(20);
        QMdiSubWindow *sub = w.mdiArea()->activeSubWindow();
        QVERIFY(sub);
        auto *form = qobject_cast<tv::CardEditor *>(sub->widget());
        QVERIFY(form);
        QWidget *view = w.mdiArea()->viewport();
        for (QLabel *l : {form->NameCard, form->NameLab(0)}) {
            const QRect r(l->mapTo(view, QPoint(0, 0)), l->size());
            QVERIFY2(view->rect().contains(r.topLeft()),
                     qPrintable(QStringLiteral("%1 at %2,%3").arg(nameOf(l)).arg(r.left()).arg(r.top())));
        }
        for (QLabel *l : form->findChildren<QLabel *>()) {
            int need = 0;
            const int room = l->isVisible() ? captionRoom(l, &need) : -1;
            if (room >= 0)
                QVERIFY2(need <= room, qPrintable(QStringLiteral("%1 needs %2, has %3").arg(nameOf(l)).arg(need).arg(room)));
        }
        w.UnloadChildForms();
        QCoreApplication::processEvents();
    }
    tvtest::closeCardFile();
}

// At the main window's designed size every tool-bar button that shows lies
// wholly inside the window, and the others are reached through the bar's
// overflow button, itself whole in the window.
void WindowLayoutTest::toolBarButtonsWholeAndReachable()
{
    TempFolder dir;
    const QString file = makeCardFile(dir.path(QStringLiteral("Shops.ddb")));
    startsOn(file);
    MsgRecorder rec;
    {
        Main w;
        start(w);
        activate(w);
        QTest::qWait(20);
        QCOMPARE(w.size(), tv::mainWindowSpecifiedSize());
        for (tv::MyToolBarCtrl *bar : {w.ltTool, w.tool}) {
            QCOMPARE(bar->buttonCount(), bar->count());
            auto whole = [&](QWidget *b, int i) {
                const QRect r(b->mapTo(&w, QPoint(0, 0)), b->size());
                return w.rect().contains(r)
                           ? QString()
                           : QStringLiteral("%1 button %2 at %3,%4 %5x%6 outside %7x%8")
                                 .arg(bar->objectName()).arg(i).arg(r.left()).arg(r.top()).arg(r.width())
                                 .arg(r.height()).arg(w.width()).arg(w.height());
            };
            QList<int> reached;
            for (int i = 0; i < bar->count(); ++i) {
                QLabel *b = bar->button(i);
                if (!b->isVisible())
                    continue;
                const QString outside = whole(b, i);
                QVERIFY2(outside.isEmpty(), qPrintable(outside));
                reached << i;
            }
            const QList<int> behind = bar->overflowIndexes();
            if (!behind.isEmpty()) {
                QVERIFY(bar->overflowButton()->isVisible());
                const QString outside = whole(bar->overflowButton(), -1);
                QVERIFY2(outside.isEmpty(), qPrintable(outside));
            }
            reached << behind;
            std::sort(reached.begin(), reached.end());
            QList<int> all(bar->count());
            std::iota(all.begin(), all.end(), 0);
            QCOMPARE(reached, all);
        }
        w.UnloadChildForms();
        QCoreApplication::processEvents();
    }
    tvtest::closeCardFile();
}

namespace {

// The colour most of the rectangle r of image shows: the background the
// text of a widget there is read against.
QColor backgroundIn(const QImage &image, const QRect &r)
{
    QHash<QRgb, int> counts;
    const QRect inside = r.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) & 0xF0F0F0u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            best = it.key(), most = it.value();
    return QColor(best | 0x080808u);
}

}  // namespace

// Under a dark desktop palette every label of the card forms and the wizard
// reads on what is really behind it, on every row (over the background
// picture and below it), and the input boxes are alike: light, with text
// that reads on them.
void WindowLayoutTest::darkDesktopReadsTheSame_data()
{
    QTest::addColumn<QString>("command");
    for (const char *c : {"card form", "new card", "wizard"})
        QTest::newRow(c) << QString::fromLatin1(c);
}

void WindowLayoutTest::darkDesktopReadsTheSame()
{
    QFETCH(QString, command);
    TempFolder dir;
    const QString file = makeCardFile(dir.path(QStringLiteral("Shops.ddb")));
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xF0, 0xF0, 0xF0));
    QApplication::setPalette(dark);
    startsOn(file);
    MsgRecorder rec;
    tv::testing::setFileAnswerer([&dir](const tv::FileDialogRequest &) { return dir.path(QStringLiteral("New.ddb")); });
    {
        Main w;
        start(w);
        if (command == QLatin1String("new card"))
            w.ltTool_ButtonClick(1);
        else if (command == QLatin1String("wizard"))
            w.file_new_Click();
        QTest::qWait(20);
        QMdiSubWindow *sub = w.mdiArea()->activeSubWindow();
        QVERIFY(sub);
        QWidget *form = sub->widget();
        const QImage shot = sub->grab().toImage();
        int labels = 0, boxes = 0, lowest = 0;
        for (QWidget *c : form->findChildren<QWidget *>()) {
            if (!c->isVisibleTo(form))
                continue;
            const QRect r(c->mapTo(sub, QPoint(0, 0)), c->size());
            if (auto *l = qobject_cast<QLabel *>(c); l && !l->text().isEmpty()) {
                ++labels;
                lowest = std::max(lowest, r.top());
                const QColor text = l->palette().color(l->foregroundRole());
                const QColor back = backgroundIn(shot, r);
                QVERIFY2(tv::ContrastRatio(text, back) >= 3.0, qPrintable(QStringLiteral("%1 (%2): %3 on %4").arg(
                             nameOf(c), l->text(), text.name(), back.name())));
            }
            const auto *line = qobject_cast<QLineEdit *>(c);
            const auto *text = qobject_cast<QTextEdit *>(c);
            const auto *plain = qobject_cast<QPlainTextEdit *>(c);
            if ((line && !line->isReadOnly()) || (text && !text->isReadOnly()) || (plain && !plain->isReadOnly())) {
                ++boxes;
                const QColor base = c->palette().color(QPalette::Base);
                QVERIFY2(base.lightness() >= 160, qPrintable(nameOf(c) + u' ' + base.name()));
                QVERIFY2(tv::ContrastRatio(c->palette().color(QPalette::Text), base) >= 3.0, qPrintable(nameOf(c)));
            }
        }
        QVERIFY(labels > 2);
        QVERIFY(boxes > 0);
        // The card forms' rows reach below the background picture.
        if (command != QLatin1String("wizard"))
            QVERIFY(lowest > w.pMainPic->height());
        for (QLabel *l : {w.NumberLab, w.ClientLab})
            QVERIFY(l->palette().color(QPalette::WindowText).lightness() < 100);
        w.UnloadChildForms();
        QCoreApplication::processEvents();
    }
    tv::testing::setFileAnswerer({});
    QApplication::setPalette(light);
    tvtest::closeCardFile();
}

void WindowLayoutTest::childWindowsWholeAndReachable_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("desktopFont");   // 0 the program's, 1 two points larger by class, 2 14 points
    const char *const faces[] = {"", ", desktop font two points larger", ", desktop font 14 points"};
    for (int face : {0, 1, 2})
        for (const char *c : {"card form", "new card", "quick search", "field editor", "browse lists",
                              "query builder", "product information", "wizard"})
            QTest::addRow("%s%s", c, faces[face]) << QString::fromLatin1(c) << face;
}

void WindowLayoutTest::childWindowsWholeAndReachable()
{
    QFETCH(QString, command);
    QFETCH(int, desktopFont);
    // The program starts on a desktop whose theme gives its controls a face
    // two points larger than the program's.
    const auto programLook = qScopeGuard([] { tv::setProgramLook(*qApp); });
    TempFolder dir;
    const QString file = makeCardFile(dir.path(QStringLiteral("Shops.ddb")));
    for (const char *k : {"Path", "Name", "Index"})
        tv::SaveSetting(QStringLiteral("Load"), QString::fromLatin1(k), QString());
    tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Window"), QString());
    tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Path"), file);
    tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Name"), QStringLiteral("Shops.ddb"));
    tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Index"), QStringLiteral("1204"));
    MsgRecorder rec;
    tv::testing::setDialogAnswerer([](QDialog *) { return 0; });
    tv::testing::setFileAnswerer([&dir](const tv::FileDialogRequest &) { return dir.path(QStringLiteral("New.ddb")); });

    {
        Main w;
        start(w);
        activate(w);
        QCOMPARE(w.size(), tv::mainWindowSpecifiedSize());
        w.UnloadChildForms();
        QCoreApplication::processEvents();
        if (desktopFont == 1)
            desktopFontTwoPointsLarger();
        else if (desktopFont == 2)
            desktopFontFourteenPoints();

        // Shown once and closed: the second showing is the one checked.
        for (int showing = 0; showing < 2; ++showing) {
            if (showing == 1) {
                w.UnloadChildForms();
                QTest::qWait(20);   // the closed window is gone
            }
            if (command == QLatin1String("card form"))
                w.tool_ButtonClick(0);
            else if (command == QLatin1String("new card"))
                w.ltTool_ButtonClick(1);
            else if (command == QLatin1String("quick search"))
                w.ltTool_ButtonClick(0);
            else if (command == QLatin1String("field editor"))
                w.ltTool_ButtonClick(5);
            else if (command == QLatin1String("browse lists"))
                w.ltTool_ButtonClick(19);
            else if (command == QLatin1String("query builder"))
                w.tool_ButtonClick(8);
            else if (command == QLatin1String("product information"))
                w.tool_ButtonClick(1);
            else if (command == QLatin1String("wizard"))
                w.file_new_Click();
            QTest::qWait(20);
        }

        QMdiSubWindow *sub = w.mdiArea()->activeSubWindow();
        QVERIFY(sub);
        QWidget *view = w.mdiArea()->viewport();
        // It opens with its title bar in view.
        const QRect opened = sub->geometry();
        QVERIFY2(opened.top() >= 0 && opened.left() >= 0 && opened.top() < view->height() - 20,
                 qPrintable(QStringLiteral("opened at %1,%2").arg(opened.left()).arg(opened.top())));

        QList<QTabWidget *> tabs = sub->findChildren<QTabWidget *>();
        const int pages = tabs.isEmpty() ? 1 : tabs.first()->count();
        for (int page = 0; page < pages; ++page) {
            if (!tabs.isEmpty())
                tabs.first()->setCurrentIndex(page);
            QCoreApplication::processEvents();
            for (QWidget *c : sub->widget()->findChildren<QWidget *>()) {
                if (!c->isVisible() || below(c, sub, QAbstractScrollArea::staticMetaObject)
                    || below(c, sub, QComboBox::staticMetaObject) || below(c, sub, QAbstractSpinBox::staticMetaObject))
                    continue;
                // No control starts above its window's top edge.
                QVERIFY2(c->mapTo(sub->widget(), QPoint(0, 0)).y() >= 0, qPrintable(nameOf(c)));
                int need = 0;
                const int room = captionRoom(c, &need);
                if (room >= 0)
                    QVERIFY2(need <= room, qPrintable(QStringLiteral("%1 needs %2, has %3").arg(nameOf(c)).arg(need).arg(room)));
                // Nor is it taller than its control.
                if (room >= 0)
                    QVERIFY2(c->fontMetrics().height() <= c->height(),
                             qPrintable(QStringLiteral("%1 %2 high in %3").arg(nameOf(c)).arg(c->fontMetrics().height())
                                            .arg(c->height())));
                // A fixed layout keeps the program's face, whatever the desktop's.
                if (room >= 0 && !sub->widget()->layout())
                    QVERIFY2(c->font().pointSizeF() <= QApplication::font().pointSizeF(),
                             qPrintable(QStringLiteral("%1 in %2 points").arg(nameOf(c)).arg(c->font().pointSizeF())));

                const bool control = qobject_cast<QAbstractButton *>(c) || qobject_cast<QLineEdit *>(c)
                                     || qobject_cast<QComboBox *>(c) || qobject_cast<QAbstractSpinBox *>(c)
                                     || qobject_cast<QTextEdit *>(c) || qobject_cast<QPlainTextEdit *>(c)
                                     || qobject_cast<QAbstractItemView *>(c);
                if (!control || c->width() > view->width() || c->height() > view->height())
                    continue;
                tv::scrollChildAreaTo(w.mdiArea(), c);
                QCoreApplication::processEvents();
                const QRect r(c->mapTo(view, QPoint(0, 0)), c->size());
                QVERIFY2(view->rect().contains(r),
                         qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside the area %6x%7")
                                        .arg(nameOf(c)).arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height())
                                        .arg(view->width()).arg(view->height())));
            }
        }
        w.UnloadChildForms();
        QCoreApplication::processEvents();
    }
    tv::testing::setDialogAnswerer({});
    tv::testing::setFileAnswerer({});
    tvtest::closeCardFile();
}

QTEST_MAIN(WindowLayoutTest)
#include "tst_windowlayout.moc"
