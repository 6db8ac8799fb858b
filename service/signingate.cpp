#include "signingate.h"

#include "logindialog.h"
#include "session.h"
#include "tokenstore.h"

int execDialog(QDialog& dialog)
{
    return dialog.exec();
}

bool runSignInGate(const DialogRunner& run)
{
    Session::token = TokenStore::restore();
    if (!Session::token.isEmpty())
        return true;
    LoginDialog dialog;
    return run(dialog) == QDialog::Accepted;
}
