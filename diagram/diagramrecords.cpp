/*
 * Nodes and edges are read from JSON objects into typed fields with defaults, and written back to
 * JSON. RecordMembers::split parts each object into the members in kNodeMembers or kEdgeMembers
 * and a verbatim rest; record() joins the current typed values back with that rest. Each typed
 * setter changes one field and calls written(). Text style and edge routing live in the rest and
 * are reparsed after every change to it. An entry that was no object is kept in m_entry and saved
 * as it came until a setter runs.
 */
#include "diagramrecords.h"

#include "recordreaders.h"

#include <QJsonArray>
#include <QUuid>

namespace {

// The members the typed fields read, in the order of the values record() gives back.
enum NodeMember {
    NodeId,
    NodeShape,
    NodeX,
    NodeY,
    NodeW,
    NodeH,
    NodeText,
    NodeFill,
    NodeStroke,
    NodeFontSize,
    NodeContainer
};
// This table must stay in the order of NodeMember and of the values record() builds: written()
// passes an enum value as an index into it. Each entry pairs a key with the JSON type its field
// holds.
constexpr TypedMember kNodeMembers[] = {
    { QLatin1String("id"), QJsonValue::String },
    { QLatin1String("shape"), QJsonValue::String },
    { QLatin1String("x"), QJsonValue::Double },
    { QLatin1String("y"), QJsonValue::Double },
    { QLatin1String("w"), QJsonValue::Double },
    { QLatin1String("h"), QJsonValue::Double },
    { QLatin1String("text"), QJsonValue::String },
    { QLatin1String("fill"), QJsonValue::String },
    { QLatin1String("stroke"), QJsonValue::String },
    { QLatin1String("fontSize"), QJsonValue::Double },
    { QLatin1String("container"), QJsonValue::Bool },
};

// The same contract holds for edges. The key for EdgeColour is "color".
enum EdgeMember { EdgeId, EdgeFrom, EdgeTo, EdgeLabel, EdgeColour, EdgeWidth, EdgeDash, EdgeArrow };
constexpr TypedMember kEdgeMembers[] = {
    { QLatin1String("id"), QJsonValue::String },
    { QLatin1String("from"), QJsonValue::String },
    { QLatin1String("to"), QJsonValue::String },
    { QLatin1String("label"), QJsonValue::String },
    { QLatin1String("color"), QJsonValue::String },
    { QLatin1String("width"), QJsonValue::Double },
    { QLatin1String("dash"), QJsonValue::String },
    { QLatin1String("arrow"), QJsonValue::String },
};

// QSet::insert returns the element already stored when an equal string exists, and assigning it
// makes text share that string's data. A thousand nodes with fill "#ffffff" then hold one buffer.
void share(QString& text, QSet<QString>& pool)
{
    text = *pool.insert(text);
}

} // namespace

// The rest is split off before the typed reads. A missing member reads as its default: shape
// "rect", box (0, 0, 120, 64), fill "#ffffff", stroke "#334155", font size 14, not a container.
// The text style is parsed from the rest only.
DiagramNode::DiagramNode(const QJsonObject& record)
    : m_members(RecordMembers::split(record, kNodeMembers))
    , m_id(readString(record, QStringLiteral("id")))
    , m_shape(readString(record, QStringLiteral("shape"), QStringLiteral("rect")))
    , m_box(readNumber(record, QStringLiteral("x"), 0), readNumber(record, QStringLiteral("y"), 0),
          readNumber(record, QStringLiteral("w"), 120), readNumber(record, QStringLiteral("h"), 64))
    , m_text(readString(record, QStringLiteral("text")))
    , m_fill(readString(record, QStringLiteral("fill"), QStringLiteral("#ffffff")))
    , m_stroke(readString(record, QStringLiteral("stroke"), QStringLiteral("#334155")))
    , m_fontSize(readNumber(record, QStringLiteral("fontSize"), 14))
    , m_container(readBool(record, QStringLiteral("container"), false))
{
    m_textStyle = NodeTextStyle::read(m_members.rest);
}

// An entry such as a number or string reads as a record of all defaults. Keeping it in m_entry
// makes json() give it back unchanged until written() or writeTextStyle clears it.
DiagramNode::DiagramNode(const QJsonValue& entry)
    : DiagramNode(entry.toObject())
{
    if (!entry.isObject())
        m_entry = entry;
}

// The box is offset by half the default 120 by 64 size. A click at (200,100) gives x 140 and y 68,
// so a shape's centre is (200,100). A text node has the same y but a height of 40, so its centre
// is (200,88).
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

// The values follow the order of kNodeMembers, and the object is built afresh on every call,
// json() and with() included.
QJsonObject DiagramNode::record() const
{
    const QJsonValue values[] = { m_id, m_shape, m_box.x(), m_box.y(), m_box.width(), m_box.height(), m_text,
        m_fill, m_stroke, m_fontSize, m_container };
    return m_members.joined(kNodeMembers, values);
}

// The change goes through a full JSON round trip, so key may name a typed member or one of the
// rest. The new node reparses everything, text style included.
DiagramNode DiagramNode::with(const QString& key, const QJsonValue& value) const
{
    QJsonObject changed = record();
    changed.insert(key, value);
    return DiagramNode(changed);
}

// Clearing m_entry turns a loaded non-object entry into a record on its next save.
void DiagramNode::written(int member)
{
    m_members.setTyped(kNodeMembers, member);
    m_entry = QJsonValue(QJsonValue::Undefined);
}

void DiagramNode::setId(const QString& id)
{
    m_id = id;
    written(NodeId);
}

void DiagramNode::setShape(const QString& shape)
{
    m_shape = shape;
    written(NodeShape);
}

// Both x and y are marked written, even when only one of them changed.
void DiagramNode::setPosition(const QPointF& topLeft)
{
    m_box.moveTopLeft(topLeft);
    written(NodeX);
    written(NodeY);
}

void DiagramNode::setSize(const QSizeF& size)
{
    m_box.setSize(size);
    written(NodeW);
    written(NodeH);
}

void DiagramNode::setText(const QString& text)
{
    m_text = text;
    written(NodeText);
}

void DiagramNode::setFill(const QString& colour)
{
    m_fill = colour;
    written(NodeFill);
}

void DiagramNode::setStroke(const QString& colour)
{
    m_stroke = colour;
    written(NodeStroke);
}

void DiagramNode::setFontSize(double size)
{
    m_fontSize = size;
    written(NodeFontSize);
}

void DiagramNode::setContainer(bool container)
{
    m_container = container;
    written(NodeContainer);
}

// The whole text style is reparsed from the rest after the insert, so the style getters see the
// new value at once. m_entry is cleared just as written() does.
void DiagramNode::writeTextStyle(QLatin1String key, const QJsonValue& value)
{
    m_members.rest.insert(key, value);
    m_textStyle = NodeTextStyle::read(m_members.rest);
    m_entry = QJsonValue(QJsonValue::Undefined);
}

void DiagramNode::setBold(bool bold)
{
    writeTextStyle(kBoldKey, bold);
}

void DiagramNode::setItalic(bool italic)
{
    writeTextStyle(kItalicKey, italic);
}

void DiagramNode::setUnderline(bool underline)
{
    writeTextStyle(kUnderlineKey, underline);
}

void DiagramNode::setTextColor(const QString& colour)
{
    writeTextStyle(kTextColorKey, colour);
}

void DiagramNode::setTextAlign(TextAlign align)
{
    writeTextStyle(kTextAlignKey, textAlignName(align));
}

void DiagramNode::setVerticalAlign(VerticalAlign align)
{
    writeTextStyle(kVerticalAlignKey, verticalAlignName(align));
}

void DiagramNode::setWordWrap(bool wrap)
{
    writeTextStyle(kWordWrapKey, wrap);
}

// Ids, shape keys and colours are pooled; m_text is left as read.
void DiagramNode::shareTexts(QSet<QString>& pool)
{
    for (QString* text : { &m_id, &m_shape, &m_fill, &m_stroke })
        share(*text, pool);
}

// Edge defaults are colour "#334155", width 2, dash "solid" and arrow "end"; ids and label default
// empty.
DiagramEdge::DiagramEdge(const QJsonObject& record)
    : m_members(RecordMembers::split(record, kEdgeMembers))
    , m_id(readString(record, QStringLiteral("id")))
    , m_from(readString(record, QStringLiteral("from")))
    , m_to(readString(record, QStringLiteral("to")))
    , m_label(readString(record, QStringLiteral("label")))
    , m_colour(readString(record, QStringLiteral("color"), QStringLiteral("#334155")))
    , m_width(readNumber(record, QStringLiteral("width"), 2))
    , m_dash(readString(record, QStringLiteral("dash"), QStringLiteral("solid")))
    , m_arrow(readString(record, QStringLiteral("arrow"), QStringLiteral("end")))
{
    m_routing = EdgeRouting::read(m_members.rest);
}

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

QJsonObject DiagramEdge::record() const
{
    const QJsonValue values[] = { m_id, m_from, m_to, m_label, m_colour, m_width, m_dash, m_arrow };
    return m_members.joined(kEdgeMembers, values);
}

DiagramEdge DiagramEdge::with(const QString& key, const QJsonValue& value) const
{
    QJsonObject changed = record();
    changed.insert(key, value);
    return DiagramEdge(changed);
}

void DiagramEdge::written(int member)
{
    m_members.setTyped(kEdgeMembers, member);
    m_entry = QJsonValue(QJsonValue::Undefined);
}

void DiagramEdge::setId(const QString& id)
{
    m_id = id;
    written(EdgeId);
}

// Naming a node drops a stored loose-end point, so fromPoint() no longer reports one. An empty id
// leaves the point in place.
void DiagramEdge::setFrom(const QString& node)
{
    m_from = node;
    written(EdgeFrom);
    if (!node.isEmpty() && m_members.rest.contains(kFromPointKey))
        writeRouting(kFromPointKey, QJsonValue::Undefined);
}

void DiagramEdge::setTo(const QString& node)
{
    m_to = node;
    written(EdgeTo);
    if (!node.isEmpty() && m_members.rest.contains(kToPointKey))
        writeRouting(kToPointKey, QJsonValue::Undefined);
}

void DiagramEdge::setLabel(const QString& label)
{
    m_label = label;
    written(EdgeLabel);
}

void DiagramEdge::setColour(const QString& colour)
{
    m_colour = colour;
    written(EdgeColour);
}

void DiagramEdge::setWidth(double width)
{
    m_width = width;
    written(EdgeWidth);
}

void DiagramEdge::setDash(const QString& dash)
{
    m_dash = dash;
    written(EdgeDash);
}

void DiagramEdge::setArrow(const QString& arrow)
{
    m_arrow = arrow;
    written(EdgeArrow);
}

// An undefined value removes the key and any other value inserts it. The routing block is then
// reparsed from the whole rest, so the getters reflect every member left.
void DiagramEdge::writeRouting(QLatin1String key, const QJsonValue& value)
{
    if (value.isUndefined())
        m_members.rest.remove(key);
    else
        m_members.rest.insert(key, value);
    m_routing = EdgeRouting::read(m_members.rest);
    m_entry = QJsonValue(QJsonValue::Undefined);
}

void DiagramEdge::setRouting(Routing routing)
{
    writeRouting(kRoutingKey, routingName(routing));
}

void DiagramEdge::setFromPort(const std::optional<QPointF>& port)
{
    writeRouting(kFromPortKey, port ? pointJson(*port) : QJsonValue::Undefined);
}

void DiagramEdge::setToPort(const std::optional<QPointF>& port)
{
    writeRouting(kToPortKey, port ? pointJson(*port) : QJsonValue::Undefined);
}

// Emptying the id first makes fromPoint() report the point, since only an end that names no node
// is loose.
void DiagramEdge::setFromPoint(const QPointF& point)
{
    setFrom(QString());
    writeRouting(kFromPointKey, pointJson(point));
}

void DiagramEdge::setToPoint(const QPointF& point)
{
    setTo(QString());
    writeRouting(kToPointKey, pointJson(point));
}

// An empty list removes the member instead of writing an empty array.
void DiagramEdge::setWaypoints(const QList<QPointF>& waypoints)
{
    writeRouting(kWaypointsKey, waypoints.isEmpty() ? QJsonValue::Undefined : pointsJson(waypoints));
}

void DiagramEdge::setLabelPosition(double position)
{
    writeRouting(kLabelPositionKey, position);
}

void DiagramEdge::setLabelOffset(const QPointF& offset)
{
    writeRouting(kLabelOffsetKey, pointJson(offset));
}

void DiagramEdge::setStartArrow(ArrowHead head)
{
    writeRouting(kStartArrowKey, arrowHeadName(head));
}

void DiagramEdge::setEndArrow(ArrowHead head)
{
    writeRouting(kEndArrowKey, arrowHeadName(head));
}

// A stored point counts only while the end names no node. A record holding both an id and a point
// reads as attached.
std::optional<QPointF> DiagramEdge::fromPoint() const
{
    return m_routing && m_from.isEmpty() ? m_routing->fromPoint : std::nullopt;
}

std::optional<QPointF> DiagramEdge::toPoint() const
{
    return m_routing && m_to.isEmpty() ? m_routing->toPoint : std::nullopt;
}

// The static empty list gives a reference that stays valid when the edge has no routing block.
const QList<QPointF>& DiagramEdge::waypoints() const
{
    static const QList<QPointF> none;
    return m_routing ? m_routing->waypoints : none;
}

// An arrow head in the routing block takes precedence. Without one, the head comes from the
// "arrow" member through startHeadOf.
ArrowHead DiagramEdge::startArrow() const
{
    return m_routing && m_routing->startArrow ? *m_routing->startArrow : startHeadOf(m_arrow);
}

// The same precedence applies to the end head, through endHeadOf.
ArrowHead DiagramEdge::endArrow() const
{
    return m_routing && m_routing->endArrow ? *m_routing->endArrow : endHeadOf(m_arrow);
}

void DiagramEdge::shareTexts(QSet<QString>& pool)
{
    for (QString* text : { &m_from, &m_to, &m_colour, &m_dash, &m_arrow })
        share(*text, pool);
}

// One pool serves nodes and edges, so an edge's from and to share storage with the matching node's
// id. Each entry is pooled right after it is appended, while it is the last element.
DiagramRecords DiagramRecords::fromJson(const QJsonArray& nodes, const QJsonArray& edges)
{
    DiagramRecords records;
    QSet<QString> pool;
    records.nodes.reserve(nodes.size());
    for (const QJsonValue& node : nodes) {
        records.nodes.append(DiagramNode(node));
        records.nodes.last().shareTexts(pool);
    }
    records.edges.reserve(edges.size());
    for (const QJsonValue& edge : edges) {
        records.edges.append(DiagramEdge(edge));
        records.edges.last().shareTexts(pool);
    }
    return records;
}

// json() writes each non-object entry back as it was loaded.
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

// QUuid::Id128 gives 32 hex digits with no braces or dashes, and left(8) keeps the first eight.
QString uid()
{
    return QString::fromLatin1(QUuid::createUuid().toByteArray(QUuid::Id128).left(8));
}
