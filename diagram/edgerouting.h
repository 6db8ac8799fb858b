#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QList>
#include <QPointF>
#include <QSharedData>
#include <QString>
#include <optional>

// How a connector runs between its ends.
enum class Routing { Straight, Orthogonal, Curved };

// What a connector draws at one of its ends.
enum class ArrowHead { None, Arrow, Open, Diamond, Circle };

// The members of a connector beyond its ends, label and line: its routing, where its ends
// sit, its bends, where its label goes and the head at each end. Few connectors have any,
// so a connector holds them in a block it allocates only when its record has one of them,
// and the record keeps the members verbatim: this is their reading, every value that
// cannot be used read as the default.
//
// Record members (all optional):
//   "routing"        "straight" (default), "orthogonal" or "curved"
//   "fromPort"       {"x": 0..1, "y": 0..1}: the start's fixed connection point, relative to
//   "toPort"         the shape's box; absent, outside 0..1 or no numbers: the end floats
//   "fromPoint"      {"x", "y"} in canvas units: where a loose start lies, used when "from"
//   "toPoint"        names no node (is empty); a coordinate that is no number reads as 0
//   "waypoints"      [{"x", "y"}, ...]: the bends, from start to end; entries that are no
//                    point are skipped, and only the first kMaxWaypoints are used
//   "labelPosition"  0..1 along the path, default 0.5 (the middle)
//   "labelOffset"    {"x", "y"}: the label's shift from its point on the path, default 0, 0
//   "startArrow"     "none", "arrow", "open", "diamond" or "circle"; absent or unknown: the
//   "endArrow"       head the "arrow" member gives that end
struct EdgeRouting : QSharedData {
    // A bend list longer than this is no drawing anyone made: the rest is kept in the
    // record but neither drawn nor routed through.
    static constexpr int kMaxWaypoints = 1000;

    Routing routing = Routing::Straight;
    std::optional<QPointF> fromPort;
    std::optional<QPointF> toPort;
    std::optional<QPointF> fromPoint;
    std::optional<QPointF> toPoint;
    QList<QPointF> waypoints;
    double labelPosition = 0.5;
    QPointF labelOffset;
    std::optional<ArrowHead> startArrow;
    std::optional<ArrowHead> endArrow;

    // The reading of a record's members; null when it holds none of them.
    static EdgeRouting* read(const QJsonObject& record);
};

QString routingName(Routing routing);
QString arrowHeadName(ArrowHead head);
// The heads today's "arrow" member gives the two ends: "end" one at the end, "both" one at
// each end, anything else none.
ArrowHead startHeadOf(const QString& arrow);
ArrowHead endHeadOf(const QString& arrow);

// The record's keys of these members.
inline constexpr QLatin1String kRoutingKey("routing");
inline constexpr QLatin1String kFromPortKey("fromPort");
inline constexpr QLatin1String kToPortKey("toPort");
inline constexpr QLatin1String kFromPointKey("fromPoint");
inline constexpr QLatin1String kToPointKey("toPoint");
inline constexpr QLatin1String kWaypointsKey("waypoints");
inline constexpr QLatin1String kLabelPositionKey("labelPosition");
inline constexpr QLatin1String kLabelOffsetKey("labelOffset");
inline constexpr QLatin1String kStartArrowKey("startArrow");
inline constexpr QLatin1String kEndArrowKey("endArrow");

// A point as the record writes it, and a list of them.
QJsonValue pointJson(const QPointF& point);
QJsonValue pointsJson(const QList<QPointF>& points);
