#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

// "Check for updates": asks the service for the newest version of this app, tells the user,
// and on request opens the download in the web browser. Asynchronous; returns at once.
class UpdateCheck {
public:
    UpdateCheck() = delete;

    // Shows a message box titled "LumoraOffice" and returns the button pressed. Tests replace it.
    using Prompt = std::function<QMessageBox::StandardButton(
        QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons)>;
    static Prompt prompt;

    // `parent` owns the requests and the message boxes; `appKey` names the app towards the
    // service ("draw"); `version` is the running version.
    static void start(QWidget* parent, const QString& appKey, const QString& version);
};
