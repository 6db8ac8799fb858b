#include "diagramdocument.h"

#include "jsontext.h"
#include "recordreaders.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QXmlStreamReader>

namespace lumora {

namespace {

// Characters as a reader counts them: a pair of surrogates is one.
qsizetype characterCount(QStringView text)
{
    qsizetype count = text.size();
    for (const QChar c : text)
        if (c.isLowSurrogate())
            --count;
    return count;
}

QString titleProblem(const QString& title)
{
    if (characterCount(title) <= kMaxTitleLength)
        return {};
    return QStringLiteral("The title can have at most %1 characters.").arg(kMaxTitleLength);
}

} // namespace

QString fittedTitle(const QString& title)
{
    qsizetype end = 0;
    for (int kept = 0; end < title.size() && kept < kMaxTitleLength; ++kept)
        end += title.at(end).isHighSurrogate() && end + 1 < title.size() ? 2 : 1;
    return title.left(end);
}

QString parseRequestObject(const QByteArray& body, QJsonObject* object)
{
    if (const QString fault = findTextFault(body); !fault.isEmpty())
        return fault;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("The request body is not valid JSON (%1 at offset %2).")
            .arg(error.errorString())
            .arg(error.offset);
    if (!document.isObject())
        return QStringLiteral("The request body must be a JSON object.");
    *object = document.object();
    return {};
}

QByteArray storedDocument(const QJsonArray& nodes, const QJsonArray& edges)
{
    return QJsonDocument(QJsonObject { { "nodes", nodes }, { "edges", edges } })
        .toJson(QJsonDocument::Compact);
}

void readStoredDocument(const QByteArray& text, QJsonArray* nodes, QJsonArray* edges)
{
    const QJsonObject document = QJsonDocument::fromJson(text).object();
    *nodes = document.value("nodes").toArray();
    *edges = document.value("edges").toArray();
}

QString readTitle(const QJsonObject& object, QString* title)
{
    if (!object.value("title").isString())
        return QStringLiteral("The member \"title\" must be a string.");
    *title = readString(object, "title");
    return titleProblem(*title);
}

QString readRecords(const QJsonObject& object, const QString& member, QJsonArray* records)
{
    const QJsonValue value = object.value(member);
    if (!value.isArray())
        return QStringLiteral("The member \"%1\" must be an array of objects.").arg(member);
    const QJsonArray array = value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject())
            return QStringLiteral("The member \"%1\" must be an array of objects; item %2 is not an object.")
                .arg(member)
                .arg(i);
    }
    *records = array;
    return {};
}

QString readDiagramBody(const QJsonObject& object, DiagramBody* body)
{
    QString error = readTitle(object, &body->title);
    if (error.isEmpty())
        error = readRecords(object, "nodes", &body->nodes);
    if (error.isEmpty())
        error = readRecords(object, "edges", &body->edges);
    return error;
}

QString checkSaveBody(const QByteArray& body, CheckedSave* save)
{
    // Most saves are checked and counted in one pass that builds nothing, which is where
    // a save's time went before. Anything that pass is unsure of goes through Qt's reader,
    // which also names what is wrong.
    DiagramBodyShape shape;
    if (readDiagramBodyShape(body, &shape)) {
        const QJsonArray title = QJsonDocument::fromJson("[" + shape.titleToken + "]").array();
        *save = CheckedSave { title.at(0).toString(), shape.nodes, shape.edges };
        return titleProblem(save->title);
    }
    QJsonObject object;
    DiagramBody read;
    QString error = parseRequestObject(body, &object);
    if (error.isEmpty())
        error = readDiagramBody(object, &read);
    if (error.isEmpty())
        *save = CheckedSave { read.title, read.nodes.size(), read.edges.size() };
    return error;
}

QByteArray nativeDocument(const DiagramBody& body)
{
    return QJsonDocument(
        QJsonObject { { "title", body.title }, { "nodes", body.nodes }, { "edges", body.edges } })
        .toJson(QJsonDocument::Compact);
}

bool readNativeDocument(const QByteArray& content, DiagramBody* body)
{
    // Held to the same text rules as a save, since it becomes a diagram as one would.
    if (!findTextFault(content).isEmpty())
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(content);
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    body->title = readString(object, "title");
    return readRecords(object, "nodes", &body->nodes).isEmpty()
        && readRecords(object, "edges", &body->edges).isEmpty();
}

QString driveFileKind(const QByteArray& content)
{
    // A .vsdx is a ZIP package whose part names begin with visio/; the names of the parts
    // stand uncompressed in the archive's headers.
    if (content.startsWith("PK\x03\x04"))
        return content.contains("visio/") ? QStringLiteral("vsdx") : QString();
    DiagramBody body;
    if (readNativeDocument(content, &body))
        return QStringLiteral("native");
    // A draw.io file is XML whose first element is <mxfile> (or a bare <mxGraphModel>).
    QXmlStreamReader xml(content);
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return xml.name() == u"mxfile" || xml.name() == u"mxGraphModel" ? QStringLiteral("drawio")
                                                                            : QString();
        if (xml.tokenType() == QXmlStreamReader::DTD)
            break;
    }
    return {};
}

} // namespace lumora
