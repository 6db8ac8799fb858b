#pragma once

#include <QTemporaryDir>

// For the life of the object, every settings file and the data folder of the test run live in
// a throw-away folder and the token store uses a stand-in credential store instead of a
// desktop keyring.
class IsolatedUserState {
public:
    IsolatedUserState();

private:
    QTemporaryDir settingsDir;
};
