#include "isolateduserstate.h"

#include "fakecredentials.h"
#include "tokenstore.h"

#include <QSettings>

IsolatedUserState::IsolatedUserState()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    // The journal of unsaved edits lives in the data folder.
    qputenv("XDG_DATA_HOME", settingsDir.filePath("data").toUtf8());
    TokenStore::setCredentialStore(std::make_unique<FakeCredentials>());
}
