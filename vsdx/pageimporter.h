#pragma once

#include <optional>

#include "diagramrecords.h"
#include "sheetresolver.h"
#include "vsdxreader.h"

#include <QHash>
#include <QRectF>
#include <QSet>
#include <QSizeF>

class QTransform;

struct ConnectRow {
    int fromSheet = -1;
    QString fromCell;
    int fromPart = -1;
    int toSheet = -1;
};

struct PageInput {
    QString name;
    const Sheet* pageSheet = nullptr; // absent in some files
    std::vector<Sheet> shapes;
    QList<ConnectRow> connects;
};

// Turns one page into a diagram: top-level shapes become nodes; connectors, also those
// inside groups, become edges between the top-level shapes their ends are glued to, an end
// on no shape loose at its point, their corners kept as bends; the label of a connector
// whose line is not drawn stays on the page as a text node.
class PageImporter {
public:
    PageImporter(const PageInput& page, const SheetResolver& resolver);

    // False when a shape is broken beyond reading (error says which and why).
    bool run(VsdxPage* out, QString* error);

private:
    struct NodeSlot {
        QString id;
        QRectF box; // canvas units
    };

    // A connector inside a group whose ends are glued into two different top-level shapes.
    struct GroupedEdge {
        const Sheet* connector;
        const VsdxMaster* master;
        int fromTop;
        int toTop;
    };

    void readGlue();
    bool isConnector(const ShapeView& v) const;
    void findGroupedEdges(const Sheet& group, const VsdxMaster* master);
    bool importNode(const Sheet& shape, DiagramNode* node, QString* error);
    bool localToPage(const ShapeView& v, QTransform* t, QSizeF* size, QString* error) const;
    bool shapeBox(const ShapeView& v, QRectF* box, QString* error) const;
    bool positionNumber(const ShapeView& v, const char* cell, double* out, QString* error) const;
    double fontSize(const ShapeView& v) const;
    bool lineVisible(const ShapeView& v) const;
    bool labelNode(const Sheet& connector, DiagramNode* node, QString* error);
    QString nodeKey(const ShapeView& v, double w, double h) const;
    QString groupText(const Sheet& shape, const VsdxMaster* master) const;
    ShapeView paintSource(const ShapeView& v) const;
    QString recordId(const QString& own, const QString& prefix, int shapeId);
    QString userValue(const ShapeView& v, const QString& name) const;
    QPointF toCanvas(QPointF pageInches) const;

    bool importEdges(QJsonArray* nodes, QJsonArray* edges, QString* error);
    int glueTarget(const Sheet& connector, bool begin) const;
    // An end is a node's id, or for a loose end an empty id and its point.
    struct EdgeEnd {
        QString node;
        std::optional<QPointF> point;
    };
    DiagramEdge edgeRecord(const Sheet& connector, const VsdxMaster* master, EdgeEnd from, EdgeEnd to);
    // The corners of the connector's line between its ends, in canvas units.
    QList<QPointF> connectorBends(const Sheet& connector, const ShapeView& v) const;

    const PageInput& m_page;
    const SheetResolver& m_resolver;
    double m_pageHeight = 11;
    double m_scale = 1; // paper inches per drawing unit
    QPointF m_origin; // canvas position of the page's top-left corner
    QHash<int, int> m_topLevelOf; // shape ID (any depth) -> index of its top-level shape
    QHash<int, NodeSlot> m_nodes; // top-level index -> node
    QList<int> m_nodeOrder; // top-level indexes of nodes, in page order
    QList<int> m_connectors; // top-level indexes of 1-D shapes
    QHash<int, std::pair<int, int>> m_glue; // connector ID -> glued shape IDs (begin, end), -1 for none
    QList<GroupedEdge> m_groupedEdges;
    QSet<int> m_groupedEdgeIds; // their shape IDs: their labels belong to the edge, not the group
    QSet<QString> m_usedIds;
};
