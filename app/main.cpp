#include "mainwindow.h"
#include "signingate.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName("LumoraDraw");
    if (!runSignInGate())
        return 0;
    MainWindow window;
    window.show();
    return app.exec();
}
