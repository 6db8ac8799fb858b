#pragma once

#include "edgerouting.h"
#include "recordmembers.h"
#include "textstyle.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSharedDataPointer>
#include <QSizeF>
#include <QString>

// The two kinds of record a diagram holds, read once with the one set of defaults every
// module uses: the canvas draws, the draw.io and .vsdx writers export, and the service
// checks the same node. Each record also gives back the JSON object it was read from,
// members no code knows and values of the wrong type included, so a document saved
// without edits is the document that was loaded. Records are values: an edit copies the
// record and changes members through the setters, which keep every other member as it
// was. Code outside this module names no member by its key.
//
// A large document holds a hundred thousand records, so a record keeps each member once:
// the typed fields, plus verbatim only what they cannot give back (RecordMembers).

class DiagramNode {
public:
    DiagramNode() = default;
    explicit DiagramNode(const QJsonObject& record);
    // An entry of a loaded "nodes" array; one that is no object reads as an empty record
    // and is saved back as it came.
    explicit DiagramNode(const QJsonValue& entry);

    // A new node of the shape centred on the click point (a "text" node is 40 high and
    // keeps the same offset, so it sits 12 units below the click).
    static DiagramNode created(const QString& shape, const QPointF& click);

    // This node with one member of its record set to value by name, everything else kept:
    // for members no typed setter covers.
    DiagramNode with(const QString& key, const QJsonValue& value) const;

    // Each setter writes its member into the record, which then holds it even where it
    // was absent and read as the default.
    void setId(const QString& id);
    void setShape(const QString& shape);
    void setPosition(const QPointF& topLeft);
    void setSize(const QSizeF& size);
    void setText(const QString& text);
    void setFill(const QString& colour);
    void setStroke(const QString& colour);
    void setFontSize(double size);
    void setContainer(bool container);
    void setBold(bool bold);
    void setItalic(bool italic);
    void setUnderline(bool underline);
    void setTextColor(const QString& colour);
    void setTextAlign(TextAlign align);
    void setVerticalAlign(VerticalAlign align);
    void setWordWrap(bool wrap);

    // The JSON object the record stands for, made on each call.
    QJsonObject record() const;
    // What a save writes: the record, or the loaded entry that was no object.
    QJsonValue json() const { return m_entry.isUndefined() ? QJsonValue(record()) : m_entry; }
    const QString& id() const { return m_id; }
    const QString& shape() const { return m_shape; }
    const QRectF& box() const { return m_box; }
    const QString& text() const { return m_text; }
    const QString& fill() const { return m_fill; }
    const QString& stroke() const { return m_stroke; }
    double fontSize() const { return m_fontSize; }
    // A shape other shapes sit in (an imported swimlane, pool or filled group): drawn
    // below the connectors, so the lines between the shapes inside it stay visible.
    bool container() const { return m_container; }
    // The text's style; see NodeTextStyle for the members and their defaults.
    bool bold() const { return m_textStyle && m_textStyle->bold; }
    bool italic() const { return m_textStyle && m_textStyle->italic; }
    bool underline() const { return m_textStyle && m_textStyle->underline; }
    std::optional<QString> textColor() const { return m_textStyle ? m_textStyle->textColor : std::nullopt; }
    TextAlign textAlign() const { return m_textStyle ? m_textStyle->textAlign : TextAlign::Center; }
    VerticalAlign verticalAlign() const
    {
        return m_textStyle ? m_textStyle->verticalAlign : VerticalAlign::Middle;
    }
    bool wordWrap() const { return !m_textStyle || m_textStyle->wordWrap; }

private:
    friend struct DiagramRecords;
    void writeTextStyle(QLatin1String key, const QJsonValue& value);
    // Takes equal texts from the pool, so a loaded document holds each shape key, colour
    // and id once.
    void shareTexts(QSet<QString>& pool);
    // Marks member i of the node's list as written; a loaded entry that was no object
    // becomes a record.
    void written(int member);

    RecordMembers m_members;
    QJsonValue m_entry = QJsonValue(QJsonValue::Undefined);
    QString m_id;
    QString m_shape;
    QRectF m_box;
    QString m_text;
    QString m_fill;
    QString m_stroke;
    double m_fontSize = 0;
    bool m_container = false;
    QSharedDataPointer<NodeTextStyle> m_textStyle;
};

class DiagramEdge {
public:
    DiagramEdge() = default;
    explicit DiagramEdge(const QJsonObject& record);
    explicit DiagramEdge(const QJsonValue& entry);

    // A new connector between two node ids; styles stay absent and read as defaults.
    static DiagramEdge created(const QString& from, const QString& to);

    DiagramEdge with(const QString& key, const QJsonValue& value) const;

    void setId(const QString& id);
    void setFrom(const QString& node);
    void setTo(const QString& node);
    void setLabel(const QString& label);
    void setColour(const QString& colour);
    void setWidth(double width);
    void setDash(const QString& dash);
    void setArrow(const QString& arrow);
    void setRouting(Routing routing);
    // A fixed connection point of the end (0..1 across the shape's box); none lets it float.
    void setFromPort(const std::optional<QPointF>& port);
    void setToPort(const std::optional<QPointF>& port);
    // Makes the end loose: it names no node and lies at the point.
    void setFromPoint(const QPointF& point);
    void setToPoint(const QPointF& point);
    // The bends from start to end; none removes the member.
    void setWaypoints(const QList<QPointF>& waypoints);
    void setLabelPosition(double position);
    void setLabelOffset(const QPointF& offset);
    void setStartArrow(ArrowHead head);
    void setEndArrow(ArrowHead head);

    QJsonObject record() const;
    QJsonValue json() const { return m_entry.isUndefined() ? QJsonValue(record()) : m_entry; }
    const QString& id() const { return m_id; }
    const QString& from() const { return m_from; }
    const QString& to() const { return m_to; }
    const QString& label() const { return m_label; }
    const QString& colour() const { return m_colour; }
    double width() const { return m_width; }
    const QString& dash() const { return m_dash; }
    const QString& arrow() const { return m_arrow; }

    Routing routing() const { return m_routing ? m_routing->routing : Routing::Straight; }
    std::optional<QPointF> fromPort() const { return m_routing ? m_routing->fromPort : std::nullopt; }
    std::optional<QPointF> toPort() const { return m_routing ? m_routing->toPort : std::nullopt; }
    // Where a loose end lies: only an end that names no node is loose.
    std::optional<QPointF> fromPoint() const;
    std::optional<QPointF> toPoint() const;
    const QList<QPointF>& waypoints() const;
    double labelPosition() const { return m_routing ? m_routing->labelPosition : 0.5; }
    QPointF labelOffset() const { return m_routing ? m_routing->labelOffset : QPointF(); }
    ArrowHead startArrow() const;
    ArrowHead endArrow() const;
    // Whether the record holds any member of its routing block: a connector without one
    // is drawn as connectors always were, its label included.
    bool routed() const { return m_routing.constData() != nullptr; }

private:
    friend struct DiagramRecords;
    // Ends take the node's id from the pool, styles the one copy of each value.
    void shareTexts(QSet<QString>& pool);
    void written(int member);
    // Sets or (with an undefined value) removes a member of the routing block.
    void writeRouting(QLatin1String key, const QJsonValue& value);

    RecordMembers m_members;
    QJsonValue m_entry = QJsonValue(QJsonValue::Undefined);
    QSharedDataPointer<EdgeRouting> m_routing;
    QString m_id;
    QString m_from;
    QString m_to;
    QString m_label;
    QString m_colour;
    double m_width = 0;
    QString m_dash;
    QString m_arrow;
};

// The records of a whole document, for code that reads a diagram without editing it
// (exporters, converters).
struct DiagramRecords {
    QList<DiagramNode> nodes;
    QList<DiagramEdge> edges;

    static DiagramRecords fromJson(const QJsonArray& nodes, const QJsonArray& edges);
    QJsonArray nodesJson() const;
    QJsonArray edgesJson() const;
};

// A fresh node or edge id: the first eight hex digits of a random UUID.
QString uid();
