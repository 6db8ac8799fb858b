#pragma once

#include "apiresult.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "Sign in - LumoraDraw": asks for the organisation account's e-mail and password. Accepted
// once the service has issued a token; the token is then in Session::token and saved
// (TokenStore), and the address typed in Session::accountEmail. Child widgets carry their member names as
// object names.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(QWidget* parent = nullptr);
    ~LoginDialog() override;

    // One sign-in attempt with what is typed; returns at once, and the service's answer accepts
    // the dialog or shows why not.
    void doLogin();
    // Fills in the e-mail field and puts the cursor in the password field (signing in again).
    void setEmail(const QString& email);

private:
    void takeAnswer(const ApiResult<QByteArray>& reply, const QString& email);

    QLineEdit* emailEdit;
    QLineEdit* passwordEdit;
    QLabel* errorLabel;
    QPushButton* signInButton;
};
