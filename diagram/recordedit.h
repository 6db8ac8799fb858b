#pragma once

#include "diagramrecords.h"

#include <QString>
#include <functional>

// A change of one member of a node's text or style, as a control asks for it: the canvas
// applies it to the selected node, and Diagram::editNode makes it one step of history
// named after the member.
class NodeEdit {
public:
    static NodeEdit text(const QString& text);
    static NodeEdit fill(const QString& colour);
    static NodeEdit stroke(const QString& colour);
    static NodeEdit fontSize(double size);
    static NodeEdit bold(bool bold);
    static NodeEdit italic(bool italic);
    static NodeEdit underline(bool underline);
    static NodeEdit textColor(const QString& colour);
    static NodeEdit textAlign(TextAlign align);
    static NodeEdit verticalAlign(VerticalAlign align);
    static NodeEdit wordWrap(bool wrap);

    // The node with the member changed, every other member kept.
    DiagramNode applied(DiagramNode node) const;
    // The step's name in the history: "Change shape's fill".
    const QString& title() const { return m_title; }

private:
    NodeEdit(const QString& member, std::function<void(DiagramNode&)> apply);

    QString m_title;
    std::function<void(DiagramNode&)> m_apply;
};

// The same for a connector's label and line.
class EdgeEdit {
public:
    static EdgeEdit label(const QString& label);
    static EdgeEdit colour(const QString& colour);
    static EdgeEdit width(double width);
    static EdgeEdit dash(const QString& dash);
    static EdgeEdit arrow(const QString& arrow);
    static EdgeEdit routing(Routing routing);
    // Puts the end on a node, leaving any loose point it had.
    static EdgeEdit fromNode(const QString& node);
    static EdgeEdit toNode(const QString& node);
    static EdgeEdit fromPort(const std::optional<QPointF>& port);
    static EdgeEdit toPort(const std::optional<QPointF>& port);
    static EdgeEdit fromPoint(const QPointF& point);
    static EdgeEdit toPoint(const QPointF& point);
    static EdgeEdit waypoints(const QList<QPointF>& waypoints);
    static EdgeEdit labelPosition(double position);
    static EdgeEdit labelOffset(const QPointF& offset);
    static EdgeEdit startArrow(ArrowHead head);
    static EdgeEdit endArrow(ArrowHead head);

    DiagramEdge applied(DiagramEdge edge) const;
    const QString& title() const { return m_title; }

private:
    EdgeEdit(const QString& member, std::function<void(DiagramEdge&)> apply);

    QString m_title;
    std::function<void(DiagramEdge&)> m_apply;
};
