#include "signingate.h"

#include "logindialog.h"
#include "session.h"
#include "tokenstore.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>

int execDialog(QDialog& dialog)
{
    return dialog.exec();
}

void runSignInGate(QObject* context, std::function<void(SignInOutcome)> done, const DialogRunner& run)
{
    const QString problem = Session::addressProblem();
    if (!problem.isEmpty()) {
        QMessageBox refusal(QMessageBox::Critical, "LumoraDraw", problem, QMessageBox::Ok);
        refusal.setTextFormat(Qt::PlainText);
        run(refusal);
        done(SignInOutcome::AddressRefused);
        return;
    }
    TokenStore::restore(context, [done, run](const QString& token) {
        Session::token = token;
        if (!Session::token.isEmpty()) {
            done(SignInOutcome::SignedIn);
            return;
        }
        LoginDialog dialog;
        done(run(dialog) == QDialog::Accepted ? SignInOutcome::SignedIn : SignInOutcome::Cancelled);
    });
}

int runAfterGate(const std::function<void()>& makeWindow)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Until the window is up, the gate's dialogs are all there is on screen: closing them must
    // not end the process on its own, the gate's outcome decides.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Started from the event loop, so that an outcome that ends start-up can end the loop.
    QMetaObject::invokeMethod(
        app,
        [app, makeWindow] {
            runSignInGate(app, [makeWindow](SignInOutcome outcome) {
                if (const std::optional<int> exitCode = exitCodeAfterGate(outcome)) {
                    QCoreApplication::exit(*exitCode);
                    return;
                }
                makeWindow();
                QGuiApplication::setQuitOnLastWindowClosed(true);
            });
        },
        Qt::QueuedConnection);
    return QCoreApplication::exec();
}

std::optional<int> exitCodeAfterGate(SignInOutcome outcome)
{
    switch (outcome) {
    case SignInOutcome::Cancelled:
        return 0;
    case SignInOutcome::AddressRefused:
        return 1;
    case SignInOutcome::SignedIn:
        break;
    }
    return std::nullopt;
}
