#include "signinrenewal.h"

#include "logindialog.h"
#include "session.h"

#include <QCoreApplication>
#include <QEventLoop>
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
    return !m_declined.isNull() && m_declined == Session::token ? State::Declined : State::Valid;
}

bool SignInRenewal::renew(RenewalPrompt prompt)
{
    if (prompt == RenewalPrompt::Never)
        return false;
    if (QThread::currentThread() != thread()) {
        bool signedIn = false;
        QMetaObject::invokeMethod(
            this, [&] { signedIn = renew(prompt); }, Qt::BlockingQueuedConnection);
        return signedIn;
    }
    switch (state()) {
    case State::Asking:
        return awaitAnswer();
    case State::Declined:
        return prompt == RenewalPrompt::Always && ask();
    case State::Valid:
        break;
    }
    return ask();
}

bool SignInRenewal::ask()
{
    if (!m_window || !m_run)
        return false;
    m_asking = true;
    LoginDialog dialog(m_window);
    dialog.setEmail(Session::accountEmail);
    // Requests that wait for the answer run inside the dialog's event loop, so they are released
    // as it closes: waiting for the runner to return would wait for them in turn.
    bool answered = false;
    const auto answer = [this, &answered](bool signedIn) {
        if (!std::exchange(answered, true))
            conclude(signedIn);
    };
    connect(
        &dialog, &QDialog::finished, &dialog, [&answer](int result) { answer(result == QDialog::Accepted); });
    const bool signedIn = m_run(dialog) == QDialog::Accepted;
    answer(signedIn);
    return signedIn;
}

bool SignInRenewal::awaitAnswer()
{
    bool signedIn = false;
    QEventLoop loop;
    connect(this, &SignInRenewal::answered, &loop, [&](bool answer) {
        signedIn = answer;
        loop.quit();
    });
    loop.exec();
    return signedIn;
}

void SignInRenewal::conclude(bool signedIn)
{
    m_asking = false;
    m_declined = signedIn ? QString() : Session::token;
    emit answered(signedIn);
    if (signedIn)
        QMetaObject::invokeMethod(this, &SignInRenewal::signedInAgain, Qt::QueuedConnection);
}
