#include "updatecheck.h"

#include "request.h"
#include "session.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

QMessageBox::StandardButton showMessageBox(
    QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, "LumoraOffice", text, buttons, parent);
    // The version named in the text is the service's: never read as markup.
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void openDownload(QWidget* parent, const QString& appKey)
{
    requestObject("POST", "/api/download/qt/" + appKey, RenewalPrompt::Always)
        .then(parent, [](const ApiResult<QJsonObject>& answer) {
            // The link must stay on the service: anything but a path could send the browser elsewhere
            // (a leading "@host" would even change the host).
            const QString url = answer.value.value("url").toString();
            if (url.startsWith('/'))
                QDesktopServices::openUrl(QUrl(Session::apiBase() + url, QUrl::TolerantMode));
        });
}

} // namespace

UpdateCheck::Prompt UpdateCheck::prompt = showMessageBox;

void UpdateCheck::start(QWidget* parent, const QString& appKey, const QString& version)
{
    // The user asked for it: a sign-in cancelled earlier is asked for again.
    requestObject("GET", "/api/updates?client=qt&app=" + appKey, RenewalPrompt::Always)
        .then(parent, [parent, appKey, version](const ApiResult<QJsonObject>& answer) {
            const QString latest = answer.value.value("version").toString();
            if (latest.isEmpty()) {
                prompt(
                    parent, QMessageBox::Warning, "Couldn't check for updates right now.", QMessageBox::Ok);
            } else if (latest == version) {
                prompt(parent, QMessageBox::Information,
                    QString("You're on the latest version (v%1).").arg(version), QMessageBox::Ok);
            } else if (prompt(parent, QMessageBox::Question,
                           QString("Update available: v%1 (you have v%2).\n\nDownload now?")
                               .arg(latest, version),
                           QMessageBox::Yes | QMessageBox::No)
                == QMessageBox::Yes) {
                openDownload(parent, appKey);
            }
        });
}
