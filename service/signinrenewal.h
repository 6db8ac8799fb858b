#pragma once

#include "request.h"
#include "signingate.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

// What follows when the service answers 401 to a request that carried the token: the sign-in
// has ended (the password was changed, or the session was ended elsewhere). The sign-in dialog
// opens over the window with the address filled in, and once the user has signed in the
// request goes once more with the new token. However many requests fail together, one dialog
// asks and all of them wait for its answer; nothing blocks meanwhile: each is told the answer
// when it comes.
//
// A user who cancels has said no: the sign-in stays ended and declined, and the automatic
// requests (the saves after each edit, the account's details) fail without asking again until
// the user signs in from the account menu or asks for something that needs the service.
//
// One object for the process, living in the GUI thread; requests of any thread may wait for it.
class SignInRenewal : public QObject {
    Q_OBJECT
public:
    enum class State {
        // As far as this computer knows, the token works.
        Valid,
        // The sign-in dialog is open.
        Asking,
        // The token has ended and the user cancelled the sign-in dialog. Any new token, however
        // it came, ends this state.
        Declined,
    };

    static SignInRenewal* instance();

    // The window the dialog opens over and how it is run (tests answer it). Without a window, a
    // 401 is the request's answer.
    void setWindow(QWidget* window, DialogRunner run);
    State state() const;

    // For a request whose token the service refused: asks for the sign-in as `prompt` allows, or
    // joins the dialog already open, and returns at once. `done` runs in `context`'s thread
    // with true once the user has signed in again (Session::token holds the new token), false
    // when not; not at all when `context` has gone first.
    void renew(RenewalPrompt prompt, QObject* context, std::function<void(bool)> done);

signals:
    // The user has signed in again: what the ended sign-in kept from the service can go now.
    // Delivered once the dialog has closed.
    void signedInAgain();
    // The open dialog's answer, for the requests waiting for it.
    void answered(bool signedIn);

private:
    SignInRenewal();
    void ask();
    void conclude(bool signedIn);

    bool m_asking = false;
    // The token the user would not sign in again for.
    QString m_declined;
    QPointer<QWidget> m_window;
    DialogRunner m_run;
};
