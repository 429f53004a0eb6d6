// Shows a window on a real X display with another window lying over part of it, then writes
// the exception report's screenshot (argv[1]) and, for comparison, a plain capture of the same
// rectangle of the screen (argv[2], PNG). Prints the window's size in device pixels as WxH.
// Run by the screenshot test with QT_QPA_PLATFORM=xcb.
#include "service/UExceptionReportDlg.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <cstdio>

namespace {

QLabel* ColouredLabel(const QString& text, QColor colour) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    QFont font = label->font();
    font.setPixelSize(18);
    label->setFont(font);
    return label;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCREENSHOT.jpg SCREEN.png\n", argv[0]);
        return 2;
    }
    QMainWindow window;
    window.setWindowTitle("Quillory");
    window.setCentralWidget(ColouredLabel("Quillory window", QColor(0, 150, 0)));
    window.setGeometry(20, 20, 320, 240);
    window.show();

    // Another program's window would lie over ours the same way: on top, never taking focus.
    QWidget cover(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                               Qt::X11BypassWindowManagerHint);
    auto* coverText = ColouredLabel("cover", QColor(220, 0, 0));
    coverText->setParent(&cover);
    coverText->setGeometry(0, 0, 160, 100);
    cover.setGeometry(120, 120, 160, 100);
    if (!QTest::qWaitForWindowExposed(&window))
        return 3;
    cover.show();
    if (!QTest::qWaitForWindowExposed(&cover))
        return 3;
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return 4;
    QTest::qWait(300);

    const QRect area = window.geometry();
    QScreen* screen = window.screen();
    screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(argv[2], "PNG");
    if (!TakeScreenshot(argv[1]))
        return 1;
    const qreal ratio = window.devicePixelRatio();
    std::printf("%dx%d\n", qRound(area.width() * ratio), qRound(area.height() * ratio));
    return 0;
}
