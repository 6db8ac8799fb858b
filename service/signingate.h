#pragma once

#include <QDialog>
#include <functional>

// Runs a modal dialog and returns its result; tests answer the dialog through their own.
using DialogRunner = std::function<int(QDialog&)>;

int execDialog(QDialog& dialog);

// The start-up step before the main window: restores the saved sign-in into Session::token or
// asks for one with LoginDialog. False when the user closed the dialog without signing in;
// start-up then ends with exit code 0 and builds no window.
bool runSignInGate(const DialogRunner& run = execDialog);
