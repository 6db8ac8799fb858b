#include "signingate.h"

#include "logindialog.h"
#include "session.h"
#include "tokenstore.h"

#include <QMessageBox>

int execDialog(QDialog& dialog)
{
    return dialog.exec();
}

SignInOutcome runSignInGate(const DialogRunner& run)
{
    const QString problem = Session::addressProblem();
    if (!problem.isEmpty()) {
        QMessageBox refusal(QMessageBox::Critical, "LumoraDraw", problem, QMessageBox::Ok);
        refusal.setTextFormat(Qt::PlainText);
        run(refusal);
        return SignInOutcome::AddressRefused;
    }
    Session::token = TokenStore::restore();
    if (!Session::token.isEmpty())
        return SignInOutcome::SignedIn;
    LoginDialog dialog;
    return run(dialog) == QDialog::Accepted ? SignInOutcome::SignedIn : SignInOutcome::Cancelled;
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
