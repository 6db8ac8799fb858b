#pragma once

#include "store.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <memory>

namespace lumora {

// lumora-server's command line: "serve" and the admin commands. Each returns the process
// exit code: 0 done, 1 failed, 2 wrong usage.
int runCommandLine(const QStringList& arguments);
int runServe(const QStringList& arguments);
int runUserCommand(const QStringList& arguments);
int runDriveCommand(const QStringList& arguments);
int runReleaseCommand(const QStringList& arguments);

// --database and --data-dir, shared by every command, with their environment defaults.
void addStoreOptions(QCommandLineParser& parser);
std::unique_ptr<Store> openStoreFromOptions(const QCommandLineParser& parser);
// Parses arguments (the program and command words first); on --help prints the help and
// on a mistake the error, then returns false with the exit code in exitCode.
bool parseCommand(QCommandLineParser& parser, const QStringList& arguments, int* exitCode);
// Errors of the admin commands go to stderr as one line.
int fail(const QString& message);

} // namespace lumora
