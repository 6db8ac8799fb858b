/*
 * Reads a connector record's optional routing members into an EdgeRouting block and maps the
 * routing and arrow-head enums to and from their record names. A block is allocated only when some
 * member key is present. Each member has its own reader, and a value that cannot be used becomes
 * the struct's default or nothing rather than failing the read. Names are matched by position in
 * the name tables, so each table's order must follow its enum.
 */
#include "edgerouting.h"

#include <QJsonArray>
#include <cmath>

namespace {

// The keys read() checks. Any one present, even with an unusable value, makes read() allocate a
// block.
constexpr QLatin1String kMembers[] = { kRoutingKey, kFromPortKey, kToPortKey, kFromPointKey, kToPointKey,
    kWaypointsKey, kLabelPositionKey, kLabelOffsetKey, kStartArrowKey, kEndArrowKey };

// Entry i names enum value i. routingName and arrowHeadName index these tables directly, so every
// enum value needs an entry here.
const char* const kRoutingNames[] = { "straight", "orthogonal", "curved" };
const char* const kArrowHeadNames[] = { "none", "arrow", "open", "diamond", "circle" };

// A coordinate: a finite number, or nothing.
std::optional<double> coordinate(const QJsonValue& value)
{
    // isDouble rejects strings, so "3" is no coordinate. isfinite drops infinities.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

// A point whose both coordinates are finite numbers, or nothing.
std::optional<QPointF> exactPoint(const QJsonValue& value)
{
    // Read before the isObject check: toObject of a non-object yields an empty object, so both
    // coordinates are nothing then anyway.
    const std::optional<double> x = coordinate(value.toObject().value(QLatin1String("x")));
    const std::optional<double> y = coordinate(value.toObject().value(QLatin1String("y")));
    if (!value.isObject() || !x || !y)
        return std::nullopt;
    return QPointF(*x, *y);
}

std::optional<QPointF> port(const QJsonValue& value)
{
    const std::optional<QPointF> point = exactPoint(value);
    // The port must lie in the unit square, edges included. For example, {x: 1, y: 0.5} is the
    // right side's middle, while x = 1.2 leaves the end floating.
    if (!point || point->x() < 0 || point->x() > 1 || point->y() < 0 || point->y() > 1)
        return std::nullopt;
    return point;
}

// A loose end's point: any object is one, so a connector with a garbled coordinate is
// still drawn and can be mended.
std::optional<QPointF> loosePoint(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject point = value.toObject();
    // For example, {"x": "a", "y": 5} reads as (0, 5). A non-object, such as an array, reads as
    // nothing.
    return QPointF(coordinate(point.value(QLatin1String("x"))).value_or(0),
        coordinate(point.value(QLatin1String("y"))).value_or(0));
}

// toString is empty for non-strings, so a number or object matches no name. The first matching
// index is returned.
template<std::size_t N> std::optional<int> nameIndex(const QJsonValue& value, const char* const (&names)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (value.toString() == QLatin1String(names[i]))
            return int(i);
    return std::nullopt;
}

std::optional<ArrowHead> arrowHead(const QJsonValue& value)
{
    const std::optional<int> index = nameIndex(value, kArrowHeadNames);
    return index ? std::optional<ArrowHead>(ArrowHead(*index)) : std::nullopt;
}

} // namespace

EdgeRouting* EdgeRouting::read(const QJsonObject& record)
{
    bool any = false;
    for (const QLatin1String& member : kMembers)
        any = any || record.contains(member);
    if (!any)
        return nullptr;
    auto* routing = new EdgeRouting;
    // An absent or unknown name reads as index 0, Straight.
    routing->routing = Routing(nameIndex(record.value(kRoutingKey), kRoutingNames).value_or(0));
    routing->fromPort = port(record.value(kFromPortKey));
    routing->toPort = port(record.value(kToPortKey));
    routing->fromPoint = loosePoint(record.value(kFromPointKey));
    routing->toPoint = loosePoint(record.value(kToPointKey));
    const QJsonArray waypoints = record.value(kWaypointsKey).toArray();
    for (const QJsonValue& waypoint : waypoints) {
        // The limit counts kept points only, so skipped entries do not use it up.
        if (routing->waypoints.size() == kMaxWaypoints)
            break;
        if (const std::optional<QPointF> point = exactPoint(waypoint))
            routing->waypoints.append(*point);
    }
    const std::optional<double> position = coordinate(record.value(kLabelPositionKey));
    // Out of range leaves the 0.5 default; for example, 1.5 reads as 0.5.
    if (position && *position >= 0 && *position <= 1)
        routing->labelPosition = *position;
    routing->labelOffset = exactPoint(record.value(kLabelOffsetKey)).value_or(QPointF());
    routing->startArrow = arrowHead(record.value(kStartArrowKey));
    routing->endArrow = arrowHead(record.value(kEndArrowKey));
    // The caller owns the returned block.
    return routing;
}

QString routingName(Routing routing)
{
    return QLatin1String(kRoutingNames[int(routing)]);
}

QString arrowHeadName(ArrowHead head)
{
    return QLatin1String(kArrowHeadNames[int(head)]);
}

ArrowHead startHeadOf(const QString& arrow)
{
    // Only "both" puts a head at the start; "end", "none" or anything else gives none there.
    return arrow == QLatin1String("both") ? ArrowHead::Arrow : ArrowHead::None;
}

ArrowHead endHeadOf(const QString& arrow)
{
    return arrow == QLatin1String("end") || arrow == QLatin1String("both") ? ArrowHead::Arrow
                                                                           : ArrowHead::None;
}

QJsonValue pointJson(const QPointF& point)
{
    // The {"x", "y"} form that exactPoint and loosePoint read back.
    return QJsonObject { { "x", point.x() }, { "y", point.y() } };
}

QJsonValue pointsJson(const QList<QPointF>& points)
{
    QJsonArray array;
    for (const QPointF& point : points)
        array.append(pointJson(point));
    return array;
}
