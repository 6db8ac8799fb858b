/*
 * Lets every request refused with 401 share one sign-in dialog. renew, run in this object's
 * thread, does one of three things: it answers false at once, joins an open dialog through a
 * single-shot connection to answered, or sets m_asking and queues ask. ask runs LoginDialog
 * through the runner given to setWindow. conclude then clears m_asking, records a refusal in
 * m_declined and emits answered.
 */
#include "signinrenewal.h"

#include "logindialog.h"
#include "session.h"

#include <QCoreApplication>
#include <QThread>
#include <utility>

SignInRenewal::SignInRenewal()
{
    // Whichever thread meets the first 401, the dialog belongs to the GUI thread.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
}

SignInRenewal* SignInRenewal::instance()
{
    static SignInRenewal renewal;
    return &renewal;
}

void SignInRenewal::setWindow(QWidget* window, DialogRunner run)
{
    m_window = window;
    m_run = std::move(run);
}

SignInRenewal::State SignInRenewal::state() const
{
    if (m_asking)
        return State::Asking;
    // Declined lasts only while the refused token is still the session's. Once any sign-in
    // replaces Session::token, the comparison fails and the state reads Valid again.
    return !m_declined.isNull() && m_declined == Session::token ? State::Declined : State::Valid;
}

void SignInRenewal::renew(RenewalPrompt prompt, QObject* context, std::function<void(bool)> done)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [=] { renew(prompt, context, done); }, Qt::QueuedConnection);
        return;
    }
    const auto tell = [context, done](bool signedIn) {
        QMetaObject::invokeMethod(
            context, [done, signedIn] { done(signedIn); }, Qt::QueuedConnection);
    };
    if (prompt == RenewalPrompt::Never) {
        tell(false);
        return;
    }
    switch (state()) {
    case State::Asking:
        // The single-shot connection runs done once, in context's thread, and Qt drops it if
        // context is destroyed first.
        connect(this, &SignInRenewal::answered, context, done, Qt::SingleShotConnection);
        return;
    case State::Declined:
        if (prompt != RenewalPrompt::Always) {
            tell(false);
            return;
        }
        break;
    case State::Valid:
        break;
    }
    if (!m_window || !m_run) {
        tell(false);
        return;
    }
    connect(this, &SignInRenewal::answered, context, done, Qt::SingleShotConnection);
    // Set before ask is queued, so renew calls arriving meanwhile join this dialog instead of
    // opening another.
    m_asking = true;
    // Opened once the reply that met the 401 has been dealt with, so the dialog's own loop does
    // not run inside the network's signal.
    QMetaObject::invokeMethod(this, &SignInRenewal::ask, Qt::QueuedConnection);
}

void SignInRenewal::ask()
{
    if (!m_window || !m_run) {
        conclude(false);
        return;
    }
    LoginDialog dialog(m_window);
    dialog.setEmail(Session::accountEmail);
    // The requests waiting for the answer get it as the dialog closes.
    bool concluded = false;
    // Both the finished signal and the runner's return reach answer; concluded lets only the first
    // of them call conclude.
    const auto answer = [this, &concluded](bool signedIn) {
        if (!std::exchange(concluded, true))
            conclude(signedIn);
    };
    connect(
        &dialog, &QDialog::finished, &dialog, [&answer](int result) { answer(result == QDialog::Accepted); });
    answer(m_run(dialog) == QDialog::Accepted);
}

void SignInRenewal::conclude(bool signedIn)
{
    m_asking = false;
    m_declined = signedIn ? QString() : Session::token;
    emit answered(signedIn);
    if (signedIn)
        QMetaObject::invokeMethod(this, &SignInRenewal::signedInAgain, Qt::QueuedConnection);
}
