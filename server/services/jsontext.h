#pragma once

#include <QByteArray>
#include <QString>

namespace lumora {

// How deep a request body may nest arrays and objects: far more than any diagram needs, and
// few enough that what a reader keeps per level stays small.
constexpr int kMaxJsonNesting = 256;

// Finds text in a JSON body that could not be kept exactly: invalid UTF-8, or a \u escape
// of one half of a UTF-16 surrogate pair. Qt's reader refuses the first without saying
// where, and lets the second through, to be written out later as a different character.
// Also refuses U+0000, which no text member may hold, raw control characters (JSON has them
// escaped) and nesting deeper than kMaxJsonNesting. Returns a sentence for the "detail" of a
// 400 reply naming the member at fault (as in nodes[3].text; a few hundred characters at
// most however the body is built), or an empty string when every string is good text. Reads
// the bytes once and allocates nothing unless it finds a fault.
QString findTextFault(const QByteArray& json);

// What a save's body holds, read without building it: the title as its JSON string token
// (quotes and escapes included) and how many nodes and edges there are.
struct DiagramBodyShape {
    QByteArray titleToken;
    qsizetype nodes = 0;
    qsizetype edges = 0;
};

// Reads a save's body in one pass. True only when json is, beyond doubt, one JSON object
// whose "title" is a string and whose "nodes" and "edges" are arrays of objects, each named
// once without escapes, with good text throughout and nothing Qt's reader would refuse. Any
// other body, broken or merely unusual (a number with an exponent, deep nesting), gives
// false: the caller then reads it with Qt's reader, which says what is wrong, if anything.
bool readDiagramBodyShape(const QByteArray& json, DiagramBodyShape* shape);

} // namespace lumora
