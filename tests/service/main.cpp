#include "fakecredentials.h"
#include "tokenstore.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

int runWireTests(int argc, char** argv);
int runApiClientTests(int argc, char** argv);
int runSignInTests(int argc, char** argv);
int runAccountTests(int argc, char** argv);

// One executable for the service module: each suite is its own test class.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName("LumoraDraw");

    // Keep every settings file of the run in a throw-away folder, and use no desktop keyring.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    TokenStore::setCredentialStore(std::make_unique<FakeCredentials>());

    int failed = 0;
    failed += runWireTests(argc, argv);
    failed += runApiClientTests(argc, argv);
    failed += runSignInTests(argc, argv);
    failed += runAccountTests(argc, argv);
    return failed;
}
