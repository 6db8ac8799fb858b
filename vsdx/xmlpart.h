#pragma once

#include <QXmlStreamReader>

// A QXmlStreamReader over one package part that refuses what Visio never writes and
// an attacker would: document type declarations (and with them every entity beyond the
// five predefined ones) and nesting deeper than kMaxDepth.
class XmlPart {
public:
    static constexpr int kMaxDepth = 256;

    XmlPart(const QByteArray& data, const QString& partName);

    // Moves to the next start element below the element at depth `parent` (0 = the
    // document); false at that element's end or on an error.
    bool nextChild(int parent);
    // Moves to the next start element at any depth; false at the end or on an error.
    bool nextElement();
    // The current element's text content, all descendants' text included.
    QString allText();
    int depth() const { return m_depth; }
    QStringView name() const { return m_xml.name(); }
    QStringView attr(QLatin1String name) const { return m_xml.attributes().value(name); }
    const QXmlStreamAttributes attributes() const { return m_xml.attributes(); }
    // Non-empty once the part turned out malformed or unsafe.
    QString error() const;

private:
    bool step();

    QXmlStreamReader m_xml;
    QString m_part;
    QString m_error;
    int m_depth = 0;
};
