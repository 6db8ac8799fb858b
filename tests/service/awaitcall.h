#pragma once

#include "apicall.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>

// Waits for a request's reply, handling events meanwhile, as a test may: the result, or a failure
// with status 0 when none came within a minute.
template<typename T> ApiResult<T> awaited(const ApiCall<T>& call)
{
    if (!QTest::qWaitFor([&call] { return call.isFinished(); }, 60000))
        return {};
    return call.result();
}

// Waits until the sign-in dialog's attempt has its answer: accepted, or the button enabled again.
// Any other dialog has nothing to wait for.
inline bool awaitSignIn(const QDialog& dialog)
{
    const auto* button = dialog.findChild<QPushButton*>("signInButton");
    if (!button)
        return true;
    return QTest::qWaitFor(
        [&] { return dialog.result() == QDialog::Accepted || button->isEnabled(); }, 60000);
}
