#pragma once

#include <QString>

namespace lumora {

// Reads a new password from standard input, never from the command line (where any user
// of the machine could read it). On a terminal it asks twice without echo; from a pipe it
// takes the first line. False with a sentence in error when none was given.
bool readNewPassword(QString* password, QString* error);

} // namespace lumora
