#include "appfixture.h"
#include "fakecredentials.h"
#include "serviceprocess.h"
#include "tokenstore.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

int runMainWindowTests(int argc, char** argv);
int runDocumentTests(int argc, char** argv);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName("LumoraDraw");

    // Settings of the run go to a throw-away folder; no desktop keyring is touched.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    TokenStore::setCredentialStore(std::make_unique<FakeCredentials>());

    if (!testService().start())
        qFatal("%s", qPrintable(testService().error()));
    qputenv("LUMORAOFFICE_API", testService().url().toUtf8());

    int failed = 0;
    failed += runMainWindowTests(argc, argv);
    failed += runDocumentTests(argc, argv);
    return failed;
}
