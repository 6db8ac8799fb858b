#include "mainwindow.h"
#include "signingate.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName("LumoraDraw");
    // Lets the desktop match the window to the installed menu entry and its icon.
    app.setDesktopFileName("org.lumoraoffice.LumoraDraw");
    switch (runSignInGate()) {
    case SignInOutcome::Cancelled:
        return 0;
    case SignInOutcome::AddressRefused:
        return 1;
    case SignInOutcome::SignedIn:
        break;
    }
    MainWindow window;
    window.show();
    return app.exec();
}
