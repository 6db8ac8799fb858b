// LumoraDraw as a scripted user runs it, for tests that need the app as a process of its own (one
// they can kill): the app's own start-up (sign-in gate, main window, the real dialogs) with a user
// who reads instructions on standard input and reports what appears on standard output.
//
//   appdriver <e-mail> <password> [button ...]
//
// The sign-in is kept between runs in $HOME/keyring.ini, as the desktop's keyring would keep it; when
// the sign-in dialog appears, it is filled in with the e-mail and password. Every other dialog is reported
// and answered with the first of the given buttons it offers ("Yes", "Keep my version", ...); one that offers
// none of them stays open for a person to look at.
//
// Reports, one a line: "asked <dialog text>" (the sign-in dialog by its window title),
// "window" once the main window is up, "status <text>" on every change of the status text,
// "showing <id>" when the window shows another diagram (its first shape is then selected).
// Commands, one a line: "open <diagram id>", "new" (+ New diagram), "set <member> <value>" (the text
// or fill of the selected shape, as the canvas and the style controls set it), "quit".

#include "credentialstore.h"
#include "drawcanvas.h"
#include "mainwindow.h"
#include "signingate.h"
#include "tokenstore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

// Stands in for the desktop's keyring, which test machines lack: the saved sign-in outlives the
// process as it would there, in a file of the test's throw-away home folder.
class KeyringFile : public CredentialStore {
public:
    void readToken(const QString& address, std::function<void(const QString&)> done) override
    {
        done(settings().value(key(address)).toString());
    }
    void writeToken(const QString& address, const QString& token) override
    {
        settings().setValue(key(address), token);
    }
    void deleteToken(const QString& address) override { settings().remove(key(address)); }

private:
    static QSettings settings() { return QSettings(QDir::homePath() + "/keyring.ini", QSettings::IniFormat); }
    static QString key(const QString& address) { return QString::fromLatin1(address.toUtf8().toHex()); }
};

void report(const QString& line)
{
    std::printf("%s\n", qPrintable(QString(line).replace('\n', ' ')));
    std::fflush(stdout);
}

class ScriptedUser : public QObject {
public:
    explicit ScriptedUser(const QStringList& arguments)
        : m_email(arguments.value(0))
        , m_password(arguments.value(1))
        , m_buttons(arguments.mid(2))
        , m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        // Looking, as a person would, at whatever the app shows; timers also run inside the
        // modal loops of its dialogs.
        connect(&m_look, &QTimer::timeout, this, &ScriptedUser::look);
        m_look.start(10);
        connect(&m_input, &QSocketNotifier::activated, this, &ScriptedUser::readCommands);
    }

    void attach(MainWindow* window)
    {
        m_window = window;
        // Queued behind the window's own start-up step (offering unsaved changes back), so it
        // comes once that is done or while it asks its question.
        QTimer::singleShot(0, this, [] { report("window"); });
    }

private:
    void look()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible() || widget == m_window || widget->property("answered").toBool())
                continue;
            widget->setProperty("answered", true);
            if (auto* box = qobject_cast<QMessageBox*>(widget))
                answer(box);
            else if (auto* email = widget->findChild<QLineEdit*>("emailEdit"))
                signIn(widget, email);
        }
        if (m_window && m_window->document.id() != m_showing) {
            m_showing = m_window->document.id();
            m_window->canvas->selNode = 0;
            report("showing " + m_showing);
        }
        if (m_window && m_window->statusLabel->text() != m_status) {
            m_status = m_window->statusLabel->text();
            report("status " + m_status);
        }
    }

    void answer(QMessageBox* box)
    {
        report("asked " + box->text());
        for (const QString& wanted : m_buttons)
            for (QAbstractButton* button : box->buttons())
                if (button->text().remove('&') == wanted) {
                    // Pressed once the question is fully shown, as a person would.
                    QTimer::singleShot(0, button, &QAbstractButton::click);
                    return;
                }
    }

    void signIn(QWidget* dialog, QLineEdit* email)
    {
        report("asked " + dialog->windowTitle());
        email->setText(m_email);
        dialog->findChild<QLineEdit*>("passwordEdit")->setText(m_password);
        QTimer::singleShot(0, dialog->findChild<QAbstractButton*>("signInButton"), &QAbstractButton::click);
    }

    void readCommands()
    {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            m_input.setEnabled(false); // the test has gone: stay as we are until killed
            return;
        }
        m_pending.append(chunk, got);
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end));
            m_pending.remove(0, end + 1);
            run(line.section(' ', 0, 0), line.section(' ', 1));
        }
    }

    void run(const QString& command, const QString& argument)
    {
        if (!m_window)
            return;
        if (command == "open") {
            for (int i = 0; i < m_window->diagramList->count(); ++i)
                if (m_window->diagramList->item(i)->data(Qt::UserRole).toString() == argument)
                    m_window->diagramList->setCurrentRow(i);
        } else if (command == "new") {
            m_window->newDiagram();
        } else if (command == "set") {
            const QString member = argument.section(' ', 0, 0), value = argument.section(' ', 1);
            if (member == "text")
                m_window->canvas->editSelectedNode(NodeEdit::text(value));
            else if (member == "fill")
                m_window->canvas->editSelectedNode(NodeEdit::fill(value));
        } else if (command == "quit") {
            m_window->close();
        }
    }

    const QString m_email;
    const QString m_password;
    const QStringList m_buttons;
    QSocketNotifier m_input;
    QByteArray m_pending;
    QTimer m_look;
    QPointer<MainWindow> m_window;
    QString m_status;
    QString m_showing; // the diagram the window shows
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName("LumoraDraw");
    // A test run never touches the machine's keyring.
    TokenStore::setCredentialStore(std::make_unique<KeyringFile>());
    ScriptedUser user(app.arguments().mid(1));

    // From here on as the app's own main().
    std::unique_ptr<MainWindow> window;
    return runAfterGate([&window, &user] {
        window = std::make_unique<MainWindow>();
        window->show();
        user.attach(window.get());
    });
}
