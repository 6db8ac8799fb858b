#include "diagramrecords.h"

#include "recordreaders.h"

#include <QJsonArray>
#include <QUuid>

DiagramNode::DiagramNode(const QJsonObject& record)
    : m_record(record)
    , m_id(readString(record, QStringLiteral("id")))
    , m_shape(readString(record, QStringLiteral("shape"), QStringLiteral("rect")))
    , m_box(readNumber(record, QStringLiteral("x"), 0), readNumber(record, QStringLiteral("y"), 0),
          readNumber(record, QStringLiteral("w"), 120), readNumber(record, QStringLiteral("h"), 64))
    , m_text(readString(record, QStringLiteral("text")))
    , m_fill(readString(record, QStringLiteral("fill"), QStringLiteral("#ffffff")))
    , m_stroke(readString(record, QStringLiteral("stroke"), QStringLiteral("#334155")))
    , m_fontSize(readNumber(record, QStringLiteral("fontSize"), 14))
    , m_container(readBool(record, QStringLiteral("container"), false))
{ }

DiagramNode::DiagramNode(const QJsonValue& entry)
    : DiagramNode(entry.toObject())
{
    if (!entry.isObject())
        m_entry = entry;
}

DiagramNode DiagramNode::created(const QString& shape, const QPointF& click)
{
    const bool isText = shape == QLatin1String("text");
    return DiagramNode(QJsonObject {
        { "id", uid() },
        { "shape", shape },
        { "x", click.x() - 60 },
        { "y", click.y() - 32 },
        { "w", 120 },
        { "h", isText ? 40 : 64 },
        { "text", isText ? "Text" : "" },
        { "fill", "#ffffff" },
        { "stroke", "#334155" },
        { "fontSize", 14 },
    });
}

DiagramNode DiagramNode::with(const QString& key, const QJsonValue& value) const
{
    QJsonObject changed = m_record;
    changed.insert(key, value);
    return DiagramNode(changed);
}

DiagramEdge::DiagramEdge(const QJsonObject& record)
    : m_record(record)
    , m_id(readString(record, QStringLiteral("id")))
    , m_from(readString(record, QStringLiteral("from")))
    , m_to(readString(record, QStringLiteral("to")))
    , m_label(readString(record, QStringLiteral("label")))
    , m_colour(readString(record, QStringLiteral("color"), QStringLiteral("#334155")))
    , m_width(readNumber(record, QStringLiteral("width"), 2))
    , m_dash(readString(record, QStringLiteral("dash"), QStringLiteral("solid")))
    , m_arrow(readString(record, QStringLiteral("arrow"), QStringLiteral("end")))
{ }

DiagramEdge::DiagramEdge(const QJsonValue& entry)
    : DiagramEdge(entry.toObject())
{
    if (!entry.isObject())
        m_entry = entry;
}

DiagramEdge DiagramEdge::created(const QString& from, const QString& to)
{
    return DiagramEdge(QJsonObject { { "id", uid() }, { "from", from }, { "to", to }, { "label", "" } });
}

DiagramEdge DiagramEdge::with(const QString& key, const QJsonValue& value) const
{
    QJsonObject changed = m_record;
    changed.insert(key, value);
    return DiagramEdge(changed);
}

DiagramRecords DiagramRecords::fromJson(const QJsonArray& nodes, const QJsonArray& edges)
{
    DiagramRecords records;
    records.nodes.reserve(nodes.size());
    for (const QJsonValue& node : nodes)
        records.nodes.append(DiagramNode(node));
    records.edges.reserve(edges.size());
    for (const QJsonValue& edge : edges)
        records.edges.append(DiagramEdge(edge));
    return records;
}

QJsonArray DiagramRecords::nodesJson() const
{
    QJsonArray array;
    for (const DiagramNode& node : nodes)
        array.append(node.json());
    return array;
}

QJsonArray DiagramRecords::edgesJson() const
{
    QJsonArray array;
    for (const DiagramEdge& edge : edges)
        array.append(edge.json());
    return array;
}

QString uid()
{
    return QString::fromLatin1(QUuid::createUuid().toByteArray(QUuid::Id128).left(8));
}
