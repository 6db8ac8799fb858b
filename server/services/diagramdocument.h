#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <string>

namespace lumora {

// The three members a diagram is made of, as a request or a native drive file carries them.
struct DiagramBody {
    QString title;
    QJsonArray nodes;
    QJsonArray edges;
};

// The most characters a diagram's title has, as a name's: a title is a name, stored again
// with every revision.
constexpr int kMaxTitleLength = 200;
// A title from a file (its name, its pages' names) cut to kMaxTitleLength characters: the
// file's author never chose to pass the cap, so the import is not refused for it.
QString fittedTitle(const QString& title);

// Each reader returns an empty string when the input holds what is asked, otherwise one
// sentence for the "detail" of a 400 reply that names the member at fault.
// Strings must be good text (see findTextFault) so that they can be kept exactly.
QString parseRequestObject(const QByteArray& body, QJsonObject* object);
QString readTitle(const QJsonObject& object, QString* title);
QString readRecords(const QJsonObject& object, const QString& member, QJsonArray* records);
QString readDiagramBody(const QJsonObject& object, DiagramBody* body);

// What a save needs of its body, which is stored as it came once checked.
struct CheckedSave {
    QString title;
    qsizetype nodes = 0;
    qsizetype edges = 0;
};
// Checks a save's body ({"title", "nodes", "edges"}, good text throughout) and counts it.
QString checkSaveBody(const QByteArray& body, CheckedSave* save);
// The text a diagram's document is stored as: {"nodes", "edges"}, and its reading.
QByteArray storedDocument(const QJsonArray& nodes, const QJsonArray& edges);
void readStoredDocument(const QByteArray& text, QJsonArray* nodes, QJsonArray* edges);

// The bytes of a native drive file: {"title", "nodes", "edges"}.
QByteArray nativeDocument(const DiagramBody& body);
// Reads a native document; a missing title reads as empty. False when it is not one.
bool readNativeDocument(const QByteArray& content, DiagramBody* body);
// "native" for a diagram document, "vsdx" for a Visio drawing, "drawio" for a draw.io file,
// empty for anything else.
QString driveFileKind(const QByteArray& content);

} // namespace lumora
