#pragma once

#include "apiresult.h"
#include "userprompts.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

class MainWindow;
class ServiceProcess;

// The lumora-server every window of the test run talks to.
ServiceProcess& testService();
// Signs a fresh account in (Session::token, Session::accountEmail), so each test starts with
// an empty diagram list; returns its e-mail address.
QString signInFreshUser();
// The password of every account signInFreshUser makes.
extern const QString kTestPassword;

// Answers the window's questions the way a test tells it to, and remembers what was asked.
class ScriptedPrompts : public UserPrompts {
public:
    QString fileAnswer;
    bool accept = true;
    QString textAnswer;
    QString printTo;
    ImageExportOptions imageAnswer;
    std::function<void(QDialog*)> onDialog;
    ConflictChoice conflictAnswer = ConflictChoice::Undecided;
    QStringList asked;

    QString saveFileName(
        QWidget*, const QString& caption, const QString& proposed, const QString& filter) override;
    QString openFileName(QWidget*, const QString& caption, const QString& filter) override;
    bool text(QWidget*, const QString& title, const QString& label, QString* text) override;
    bool imageOptions(QWidget*, bool jpeg, ImageExportOptions* options) override;
    bool setUpPrinter(QWidget*, QPrinter* printer) override;
    bool confirm(QWidget*, const QString& title, const QString& question) override;
    void inform(QWidget*, const QString& title, const QString& message) override;
    int runDialog(QDialog* dialog) override;
    ConflictChoice conflict(QWidget*, const QString& title) override;
};

ScriptedPrompts* installPrompts(MainWindow& window);

// Handles events until the window has no request under way, no save and nothing queued to
// deliver: what the user would see once the window has caught up.
void settle(const MainWindow& window);

QJsonObject testNode(const QString& id, double x, double y, const QString& shape = "rect");

// A diagram as the service sends it, for opening one the service does not have.
ApiResult<QJsonObject> fetchedDiagram(const QString& title, const QJsonArray& nodes = {});
