#include "isolateduserstate.h"

#include "fakecredentials.h"
#include "tokenstore.h"

#include <QSettings>

IsolatedUserState::IsolatedUserState()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    TokenStore::setCredentialStore(std::make_unique<FakeCredentials>());
}
