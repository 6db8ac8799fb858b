/*
 * Runs the sign-in form. The constructor builds and wires the fields. doLogin checks the input and
 * the service address, then posts the e-mail and password as JSON and disables the button until
 * the answer arrives. takeAnswer turns the reply into either a stored token and an accepted
 * dialog, or a message in the error label and a re-enabled button. The disabled button is the only
 * state carried between attempts, and it keeps a second attempt from starting while one is in
 * flight.
 */
#include "logindialog.h"

#include "request.h"
#include "session.h"
#include "tokenstore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

LoginDialog::LoginDialog(QWidget* parent)
    : QDialog(parent)
    , emailEdit(new QLineEdit)
    , passwordEdit(new QLineEdit)
    , errorLabel(new QLabel)
    , signInButton(new QPushButton("Sign in"))
{
    setWindowTitle("Sign in - LumoraDraw");
    setMinimumWidth(380);

    auto* heading = new QLabel("<b style='font-size:16px;color:#EA6B22'>LumoraDraw</b><br>"
                               "Sign in with your Corvanta organization account");
    heading->setWordWrap(true);

    emailEdit->setObjectName("emailEdit");
    emailEdit->setPlaceholderText("Work email");
    emailEdit->setAccessibleName("Work email"); // a placeholder reaches screen readers only as a description
    passwordEdit->setObjectName("passwordEdit");
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setPlaceholderText("Password");
    passwordEdit->setAccessibleName("Password");
    // The message comes from the service: shown as it stands, never interpreted as markup.
    errorLabel->setObjectName("errorLabel");
    errorLabel->setTextFormat(Qt::PlainText);
    errorLabel->setStyleSheet("color:#c62828");
    errorLabel->setWordWrap(true);
    signInButton->setObjectName("signInButton");
    signInButton->setStyleSheet("background:#EA6B22;color:white;padding:8px;font-weight:600;");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(emailEdit);
    layout->addWidget(passwordEdit);
    layout->addWidget(errorLabel);
    layout->addWidget(signInButton);

    // Clicking and Return in the password field both reach doLogin, so the guard at its start must
    // cover either source.
    connect(signInButton, &QPushButton::clicked, this, &LoginDialog::doLogin);
    connect(passwordEdit, &QLineEdit::returnPressed, this, &LoginDialog::doLogin);
}

LoginDialog::~LoginDialog() = default;

void LoginDialog::setEmail(const QString& email)
{
    emailEdit->setText(email);
    // Focus moves only when an address was given; an empty one leaves focus where it was.
    if (!email.isEmpty())
        passwordEdit->setFocus();
}

void LoginDialog::doLogin()
{
    // Return in the password field arrives here while an attempt is still under way.
    if (!signInButton->isEnabled())
        return;
    if (emailEdit->text().isEmpty() || passwordEdit->text().isEmpty()) {
        errorLabel->setText("Enter your email and password.");
        return;
    }
    // The password must not cross the network unencrypted.
    const QString problem = Session::addressProblem();
    if (!problem.isEmpty()) {
        errorLabel->setText(problem);
        return;
    }
    // Disabled before the post. takeAnswer re-enables it on failure, and on success the dialog is
    // accepted with it still disabled.
    signInButton->setEnabled(false);
    errorLabel->setText("Signing in...");

    // Not Session::authReq: the sign-in never carries a token.
    QNetworkRequest request
        = Session::request(QUrl(Session::apiBase() + "/api/auth/native-login", QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The trimmed address is both sent and captured by the finish handler, so takeAnswer records
    // the same string the service saw.
    const QString email = emailEdit->text().trimmed();
    const QJsonObject body { { "email", email }, { "password", passwordEdit->text() } };

    // The attempt's manager is the dialog's: closing the dialog drops an answer still on its way.
    auto* manager = new QNetworkAccessManager(this);
    QNetworkReply* reply = manager->post(request, QJsonDocument(body).toJson(QJsonDocument::Indented));
    connect(reply, &QNetworkReply::finished, this, [this, manager, reply, email] {
        // deleteLater rather than delete, because this manager is still delivering the reply's
        // signal; takeReply schedules the reply the same way.
        manager->deleteLater();
        takeAnswer(takeReply(reply), email);
    });
}

void LoginDialog::takeAnswer(const ApiResult<QByteArray>& reply, const QString& email)
{
    // A body that is not a JSON object yields an empty object, so both lookups below give empty
    // strings.
    const QJsonObject answer = QJsonDocument::fromJson(reply.value).object();
    const QString token = answer.value("token").toString();
    // Success needs an ok status and a non-empty token; a 2xx answer without a token falls through
    // to the error path.
    if (reply.ok && !token.isEmpty()) {
        Session::token = token;
        Session::accountEmail = email;
        TokenStore::save(token);
        accept();
        return;
    }
    const QString detail = answer.value("detail").toString();
    errorLabel->setText(
        detail.isEmpty() ? QStringLiteral("Can't reach the server. Check your connection.") : detail);
    signInButton->setEnabled(true);
}
