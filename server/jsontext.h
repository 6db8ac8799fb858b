#pragma once

#include <QByteArray>
#include <QString>

// Finds text in a JSON body that could not be kept exactly: invalid UTF-8, or a \u escape
// of one half of a UTF-16 surrogate pair. Qt's reader refuses the first without saying
// where, and lets the second through, to be written out later as a different character.
// Returns a sentence for the "detail" of a 400 reply naming the member at fault (as in
// nodes[3].text), or an empty string when every string is good text. Reads the bytes once
// and allocates nothing unless it finds a fault.
QString findTextFault(const QByteArray& json);
