#pragma once

#include <QDialog>
#include <functional>
#include <optional>

// Runs a modal dialog and returns its result; tests answer the dialog through their own.
using DialogRunner = std::function<int(QDialog&)>;

int execDialog(QDialog& dialog);

enum class SignInOutcome {
    SignedIn,
    // The user closed the sign-in dialog: start-up ends quietly (exit code 0).
    Cancelled,
    // The service address is one LumoraDraw won't use; the user has been told why.
    AddressRefused,
};

// The start-up step before the main window: checks the service address, then restores the
// saved sign-in into Session::token or asks for one with LoginDialog. Returns at once (the
// credential store answers asynchronously); `done` gets the outcome in `context`. Only SignedIn
// builds a window.
void runSignInGate(
    QObject* context, std::function<void(SignInOutcome)> done, const DialogRunner& run = execDialog);

// The application's start-up after its object exists: the gate, then the window `makeWindow`
// builds and shows, or the end with the gate's exit code. Runs the event loop and returns the
// process's exit code.
int runAfterGate(const std::function<void()>& makeWindow);

// The exit code start-up ends with after the gate, or none when the main window is to be built.
std::optional<int> exitCodeAfterGate(SignInOutcome outcome);
