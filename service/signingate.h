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
// saved sign-in into Session::token or asks for one with LoginDialog. Only SignedIn builds a
// window.
SignInOutcome runSignInGate(const DialogRunner& run = execDialog);

// The exit code start-up ends with after the gate, or none when the main window is to be built.
std::optional<int> exitCodeAfterGate(SignInOutcome outcome);
