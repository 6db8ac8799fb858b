/*
 * Starts the Qt core application under its server name and returns the command-line runner's
 * result as the process exit code.
 */
#include "commandline.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("lumora-server");
    return lumora::runCommandLine(QCoreApplication::arguments());
}
