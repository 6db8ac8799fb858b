#pragma once

#include <QString>
#include <functional>

class QWidget;

// The round account button of the tool bar and its menu: who is signed in, "Profile settings",
// "Check for updates", the accent colours and "Sign out". Static members only.
class ProfileMenu {
public:
    ProfileMenu() = delete;

    struct Accent {
        const char* name;
        const char* color;
    };
    static constexpr Accent kAccents[] = {
        { "Blue", "#2F6FED" },
        { "Green", "#107C41" },
        { "Orange", "#C4581C" },
        { "Red", "#C62F22" },
        { "Purple", "#6D3BD1" },
        { "Teal", "#0F8F8F" },
        { "Slate", "#334155" },
    };

    // The account button (a QToolButton, child of `parent`). Applies the stored accent to the
    // whole application and starts fetching the user's details; returns without waiting.
    // `appName` names the settings ("Draw"), `appKey` the app towards the service ("draw").
    static QWidget* makeButton(
        QWidget* parent, const QString& appName, const QString& appKey, const QString& version);

    // One or two upper-case initials from the name, or from the address's part before "@".
    static QString initialsOf(QString name, const QString& email);

    // Ends the sign-in for good: revokes the token at the service (when it answers), forgets it
    // here (token, credential store, settings), then calls `relaunch`.
    static void signOut();
    // Starts a fresh instance of this executable and quits this one. Tests replace it.
    static std::function<void()> relaunch;
};
