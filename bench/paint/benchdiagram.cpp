/*
 * Builds the synthetic diagram the paint benchmarks load: n node records on a near 4:3 grid spread
 * over a 1600 by 1200 sheet, then n connectors between grid neighbours, returned with a title as
 * one JSON object.
 */
#include "benchdiagram.h"

#include "stencilcatalogue.h"

#include <QJsonArray>
#include <QStringList>
#include <cmath>

QJsonObject benchDiagram(int n)
{
    const QStringList keys = stencilKeys();
    // The grid gets about 4 columns for every 3 rows, so cells come out roughly square. For n =
    // 10000: sqrt(13333.3) ≈ 115.5 gives 116 columns, then 87 rows, and cells of about 13.8 by
    // 13.8.
    const int columns = int(std::ceil(std::sqrt(n * 4.0 / 3.0)));
    const int rows = (n + columns - 1) / columns;
    const double cellW = 1600.0 / columns;
    const double cellH = 1200.0 / rows;
    QJsonArray nodes;
    for (int i = 0; i < n; ++i) {
        const QString shape = keys.at(i % keys.size());
        // Each box is inset 13% from its cell's left and 17% from its top, and takes 70% of the
        // width and 60% of the height, so neighbouring boxes never touch.
        nodes.append(QJsonObject { { "id", QString("n%1").arg(i) }, { "shape", shape },
            { "x", (i % columns) * cellW + cellW * 0.13 }, { "y", (i / columns) * cellH + cellH * 0.17 },
            { "w", cellW * 0.7 }, { "h", cellH * 0.6 }, { "text", i % 2 ? QString("N%1").arg(i) : QString() },
            { "fill", i % 3 ? "#ffffff" : "#dbeafe" }, { "stroke", "#334155" }, { "fontSize", 14 } });
    }
    QJsonArray edges;
    for (int i = 0; i < n; ++i) {
        // Even nodes connect to the next node and odd nodes to the node one row down and one step
        // right. The modulo wraps the last ones back to the start.
        const int to = (i + 1 + (i % 2) * columns) % n;
        edges.append(QJsonObject { { "id", QString("e%1").arg(i) }, { "from", QString("n%1").arg(i) },
            { "to", QString("n%1").arg(to) }, { "label", i % 10 ? QString() : QString("L%1").arg(i) } });
    }
    return QJsonObject { { "title", QString("Bench %1").arg(n) }, { "nodes", nodes }, { "edges", edges } };
}
