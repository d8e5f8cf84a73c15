// Product-information window: what the larger product offers.
// The product-information window: a child window of the main window that
// shows the formatted text about the larger product's features, from
// "TelvoraInfo.html" beside the program or, without that file, from the
// copy built into the program.
#pragma once

#include <QWidget>

class QTextEdit;

namespace tv {

class frmBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit frmBrowser(QWidget *parent = nullptr);

    // The file beside the program that the window shows when it exists.
    static QString InfoFilePath();

    QTextEdit *Text1 = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Form_Load();
};

// Shows the product-information window as a child window of the main
// window (an open one comes to the front).
void ShowProductInfo();

}  // namespace tv
