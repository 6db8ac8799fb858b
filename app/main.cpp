#include "mainwindow.h"
#include "signingate.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName("LumoraDraw");
    // Lets the desktop match the window to the installed menu entry and its icon.
    app.setDesktopFileName("org.lumoraoffice.LumoraDraw");
    std::unique_ptr<MainWindow> window;
    return runAfterGate([&window] {
        window = std::make_unique<MainWindow>();
        window->show();
    });
}
