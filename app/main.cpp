#include "mainwindow.h"
#include "signingate.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName("LumoraDraw");
    // Lets the desktop match the window to the installed menu entry and its icon.
    app.setDesktopFileName("org.lumoraoffice.LumoraDraw");
    if (const std::optional<int> exitCode = exitCodeAfterGate(runSignInGate()))
        return *exitCode;
    MainWindow window;
    window.show();
    return app.exec();
}
