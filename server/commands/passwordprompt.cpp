/*
 * Reads a new password from standard input. On a terminal it prompts on stderr with echo turned
 * off and asks a second time to confirm. From a pipe it takes one line as it comes.
 */
#include "passwordprompt.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace lumora {

namespace {

QString readLine()
{
    std::string line;
    std::getline(std::cin, line);
    // Strips a trailing carriage return, so a line ending in CRLF gives the same password as one
    // without it.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

QString promptHidden(const char* prompt)
{
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    termios saved {};
    // When stdin is no terminal, or its settings cannot be read, the line is read as it is and
    // nothing is restored afterwards.
    const bool restore = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH drops input typed before the prompt, so it cannot become part of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const QString answer = readLine();
    if (restore)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // With echo off the user's Enter was not shown, so the newline is written here.
    std::fprintf(stderr, "\n");
    return answer;
}

} // namespace

bool readNewPassword(QString* password, QString* error)
{
    if (isatty(STDIN_FILENO)) {
        *password = promptHidden("Password: ");
        // An empty first answer skips the second prompt and then fails below as no password.
        if (!password->isEmpty() && promptHidden("Password again: ") != *password) {
            *error = QStringLiteral("The two passwords differ.");
            return false;
        }
    } else {
        *password = readLine();
    }
    if (password->isEmpty()) {
        *error = QStringLiteral("No password was given.");
        return false;
    }
    return true;
}

} // namespace lumora
