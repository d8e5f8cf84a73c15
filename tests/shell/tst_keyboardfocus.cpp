// The focus a keyboard user can see and where it starts: the page buttons
// of the card forms and the wizard and the buttons of Options show the
// focus clearly on a light and a dark palette; the Welcome window has no
// Tab stop that shows nothing; Quick Search opens in its search box.
#include "CardFixture.h"
#include "TestSupport.h"

#include "cards/CardForms.h"
#include "cards/ShowTable.h"
#include "design/CreatTable.h"
#include "design/DesignForms.h"
#include "platform/MsgBox.h"
#include "platform/Placement.h"
#include "search/SearchForms.h"
#include "search/fQSearch.h"
#include "shell/Main.h"
#include "shell/ShellWindows.h"
#include "shell/frmOptions.h"
#include "shell/frmTut.h"
#include "store/Settings.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QtTest>

#include <cmath>

using tv::Main;
using namespace tvtest;

namespace {

double luminance(QRgb c)
{
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(qRed(c) / 255.0) + 0.7152 * lin(qGreen(c) / 255.0) + 0.0722 * lin(qBlue(c) / 255.0);
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How many pixels of the button change clearly (a contrast of 2 or more)
// when it takes the focus, against its edge length: a frame two pixels
// wide around it changes about twice its edge length.
double focusMark(QPushButton *button)
{
    button->window()->activateWindow();
    button->clearFocus();
    QCoreApplication::processEvents();
    const QImage before = button->grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QImage after = button->grab().toImage();
    int changed = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (contrast(before.pixel(x, y), after.pixel(x, y)) >= 2.0)
                ++changed;
    const double edge = 2.0 * (button->width() + button->height());
    return changed / edge;
}

QPalette darkPalette(QPalette p)
{
    p.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::Highlight, QColor(0x2A, 0x50, 0x80));
    return p;
}

}  // namespace

class KeyboardFocusTest : public QObject
{
    Q_OBJECT

    TempFolder *folder = nullptr;

    void startOnFile(Main &w)
    {
        const QString file = makeCardFile(folder->path(QStringLiteral("Shops.ddb")), {1, 2});
        tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Window"), QString());
        tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Path"), file);
        tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Name"), QStringLiteral("Shops.ddb"));
        tv::SaveSetting(QStringLiteral("Load"), QStringLiteral("Index"), QStringLiteral("1"));
        w.endProcess = [] {};
        w.Form_Load();
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }

private slots:
    void initTestCase()
    {
        isolateSettings();
        setUpLikeTheProgram();
    }
    void init() { folder = new TempFolder; }
    void cleanup()
    {
        tv::testing::setFileAnswerer({});
        tvtest::closeCardFile();
        delete folder;
        folder = nullptr;
    }

    void buttonsShowTheFocusClearly_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("dark");
        for (bool dark : {false, true}) {
            const char *look = dark ? "dark" : "light";
            for (const char *w : {"card form page", "wizard page", "Options Apply", "Options OK"})
                QTest::addRow("%s, %s", w, look) << QString::fromLatin1(w) << dark;
        }
    }
    void buttonsShowTheFocusClearly()
    {
        QFETCH(QString, window);
        QFETCH(bool, dark);
        const QPalette light = QApplication::palette();
        if (dark)
            QApplication::setPalette(darkPalette(light));
        const auto restore = qScopeGuard([&light] { QApplication::setPalette(light); });
        MsgRecorder rec;
        tv::testing::setFileAnswerer([this](const tv::FileDialogRequest &) {
            return folder->path(QStringLiteral("New.ddb"));
        });
        Main w;
        startOnFile(w);
        double mark = 0;
        if (window == QLatin1String("card form page")) {
            w.tool_ButtonClick(0);
            QTest::qWait(20);
            tv::ShowTable *form = tv::ShowTable::instance();
            QVERIFY(form);
            mark = focusMark(form->Tab(0));
        } else if (window == QLatin1String("wizard page")) {
            w.file_new_Click();
            QTest::qWait(20);
            auto *wizard = w.mdiArea()->activeSubWindow()->widget()->findChild<QPushButton *>(QStringLiteral("cmdPage"));
            QVERIFY(wizard);
            mark = focusMark(wizard);
        } else {
            tv::frmOptions options(&w);
            options.show();
            QVERIFY(QTest::qWaitForWindowActive(&options));
            mark = focusMark(window.endsWith(QLatin1String("OK")) ? options.EditData : options.cmdApply);
        }
        QVERIFY2(mark >= 1.5, qPrintable(QStringLiteral("changes %1 of its edge length").arg(mark)));
        w.UnloadChildForms();
        QCoreApplication::processEvents();
    }

    // Tab in the Welcome window goes from button to button: no stop where
    // nothing shows the focus.
    void welcomeTabStopsAreButtons()
    {
        tv::frmTut welcome;
        welcome.show();
        QVERIFY(QTest::qWaitForWindowActive(&welcome));
        QCOMPARE(QApplication::focusWidget(), welcome.EditData);
        QStringList stops;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops << QApplication::focusWidget()->objectName();
        }
        stops.sort();
        QCOMPARE(stops, (QStringList{QStringLiteral("CancelData"), QStringLiteral("EditData"),
                                     QStringLiteral("cmdSamples")}));
    }

    // Quick Search from the tool bar starts in the box typing goes to.
    void quickSearchStartsInItsSearchBox()
    {
        MsgRecorder rec;
        Main w;
        startOnFile(w);
        w.ltTool_ButtonClick(0);
        QTest::qWait(20);
        tv::fQSearch *search = tv::fQSearch::instance();
        QVERIFY(search);
        QTRY_COMPARE(QApplication::focusWidget(), search->txtName);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Card"));
        QCOMPARE(search->txtName->text(), QStringLiteral("Card"));
        w.UnloadChildForms();
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(KeyboardFocusTest)
#include "tst_keyboardfocus.moc"
