/*
 * Shared helpers for the app tests. They provide one service process for the whole run and a fresh
 * signed-in account per call. ScriptedPrompts answers the window's questions from fields a test
 * sets beforehand and logs each question in `asked`. settle waits until a window has caught up.
 * Two builders make node and diagram JSON. A test signs in, builds a MainWindow, installs prompts,
 * then calls settle after each step before it checks widgets or the service.
 */
#include "appfixture.h"

#include "awaitcall.h"

#include "mainwindow.h"
#include "request.h"
#include "serviceprocess.h"
#include "session.h"

#include <QDialog>
#include <QPrinter>
#include <QTest>
#include <QUuid>

ServiceProcess& testService()
{
    // A function-local static is built on first use and then shared by every suite that runs in
    // the process.
    static ServiceProcess service;
    return service;
}

const QString kTestPassword = QStringLiteral("correct horse battery");

QString signInFreshUser()
{
    // Ten characters of a random UUID make each address new, so each call gets an account with no
    // diagrams.
    const QString email = QUuid::createUuid().toString(QUuid::Id128).left(10) + "@example.com";
    if (!testService().addUser(email, "Ada Lovelace", kTestPassword))
        qFatal("cannot add a user: %s", qPrintable(testService().error()));
    Session::token = testService().signIn(email, kTestPassword);
    Session::accountEmail = email;
    // An empty token means the sign-in failed, and the run stops because no test could go on
    // without an account.
    if (Session::token.isEmpty())
        qFatal("cannot sign in");
    return email;
}

QString ScriptedPrompts::saveFileName(
    QWidget*, const QString& caption, const QString& proposed, const QString& filter)
{
    // Each question is logged as its parts joined by '|', such as "Rename diagram|Title:|Plan",
    // and tests compare these entries whole.
    asked << caption + "|" + proposed + "|" + filter;
    return fileAnswer;
}

QString ScriptedPrompts::openFileName(QWidget*, const QString& caption, const QString& filter)
{
    asked << caption + "|" + filter;
    return fileAnswer;
}

bool ScriptedPrompts::text(QWidget*, const QString& title, const QString& label, QString* text)
{
    // The prefilled text is logged before it is replaced; with `accept` false the caller's text
    // stays as it was.
    asked << title + "|" + label + "|" + *text;
    if (accept)
        *text = textAnswer;
    return accept;
}

// Copies imageAnswer into the options even when declining, and logs nothing.
bool ScriptedPrompts::imageOptions(QWidget*, bool, ImageExportOptions* options)
{
    *options = imageAnswer;
    return accept;
}

bool ScriptedPrompts::setUpPrinter(QWidget*, QPrinter* printer)
{
    asked << "print";
    // Output goes to the PDF file named by printTo, so no real printer is involved.
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(printTo);
    return accept;
}

bool ScriptedPrompts::confirm(QWidget*, const QString& title, const QString& question)
{
    asked << title + "|" + question;
    return accept;
}

void ScriptedPrompts::inform(QWidget*, const QString& title, const QString& message)
{
    asked << title + "|" + message;
}

ConflictChoice ScriptedPrompts::conflict(QWidget*, const QString& title)
{
    asked << "conflict|" + title;
    return conflictAnswer;
}

// The dialog is never shown: its title is logged, onDialog may press its buttons, and the result
// it holds afterwards is returned.
int ScriptedPrompts::runDialog(QDialog* dialog)
{
    asked << dialog->windowTitle();
    if (onDialog)
        onDialog(dialog);
    // A sign-in the test started is answered by the service before the dialog would close.
    awaitSignIn(*dialog);
    return dialog->result();
}

void settle(const MainWindow& window)
{
    // One check handles pending events, then reports true only when no request is under way and
    // the document is not saving.
    const auto idle = [&window] {
        QCoreApplication::processEvents();
        return requestsUnderWay() == 0 && !window.document.isSaving();
    };
    // Twice in a row: a reply's handler may have queued the next step.
    if (!QTest::qWaitFor([&] { return idle() && idle(); }, 60000))
        qWarning("the window is still busy after a minute");
}

ScriptedPrompts* installPrompts(MainWindow& window)
{
    // The window takes ownership, and the returned pointer lets the test set answers and read
    // `asked` while the window lives.
    auto prompts = std::make_unique<ScriptedPrompts>();
    ScriptedPrompts* raw = prompts.get();
    window.setPrompts(std::move(prompts));
    return raw;
}

QJsonObject testNode(const QString& id, double x, double y, const QString& shape)
{
    // Width and height are fixed at 120 by 64, so only id, position and shape vary between test
    // nodes.
    return QJsonObject { { "id", id }, { "shape", shape }, { "x", x }, { "y", y }, { "w", 120 },
        { "h", 64 } };
}

ApiResult<QJsonObject> fetchedDiagram(const QString& title, const QJsonArray& nodes)
{
    // The result is a successful reply with status 200 holding the title, the given nodes and an
    // empty edge list.
    ApiResult<QJsonObject> fetched;
    fetched.ok = true;
    fetched.httpStatus = 200;
    fetched.value = QJsonObject { { "title", title }, { "nodes", nodes }, { "edges", QJsonArray() } };
    return fetched;
}
