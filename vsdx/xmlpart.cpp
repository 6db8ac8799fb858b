/*
 * Wraps a QXmlStreamReader so every token passes through step(), which counts element depth and
 * records the first refusal (document type declaration, entity reference, nesting past kMaxDepth,
 * malformed XML) as an error string. nextChild, nextElement and allText are loops over step() that
 * differ only in where they stop. A false return means either a normal end or an error, so callers
 * tell them apart by checking error() afterwards.
 */
#include "xmlpart.h"

XmlPart::XmlPart(const QByteArray& data, const QString& partName)
    : m_xml(data)
    , m_part(partName)
{
    // Entities are never declared in a Visio part; expansion stays off entirely.
    m_xml.setEntityExpansionLimit(0);
}

bool XmlPart::step()
{
    // Once an error is recorded, every later call returns false at once, so any caller loop ends
    // without reading further.
    if (!m_error.isEmpty())
        return false;
    const QXmlStreamReader::TokenType t = m_xml.readNext();
    switch (t) {
    case QXmlStreamReader::DTD:
        m_error = QStringLiteral("%1 contains a document type declaration, which a Visio drawing never has.")
                      .arg(m_part);
        return false;
    case QXmlStreamReader::EntityReference:
        m_error = QStringLiteral("%1 refers to an undeclared entity.").arg(m_part);
        return false;
    case QXmlStreamReader::StartElement:
        // Depth counts after the increment, so the root element is at depth 1 and a 257th nested
        // level is refused.
        if (++m_depth > kMaxDepth) {
            m_error
                = QStringLiteral("%1 nests elements more than %2 levels deep.").arg(m_part).arg(kMaxDepth);
            return false;
        }
        return true;
    case QXmlStreamReader::EndElement:
        --m_depth;
        return true;
    case QXmlStreamReader::Invalid:
        m_error = QStringLiteral("%1 is not well-formed XML (line %2: %3).")
                      .arg(m_part)
                      .arg(m_xml.lineNumber())
                      .arg(m_xml.errorString());
        return false;
    // The document's end returns false without setting an error, unlike the refusals above.
    case QXmlStreamReader::EndDocument:
        return false;
    default:
        return true;
    }
}

// Example with parent 1 (the root): a start element reaching depth 2 is returned, grandchildren at
// depth 3 are passed over, and the root's end tag drops depth to 0, below 1, ending the loop.
bool XmlPart::nextChild(int parent)
{
    while (step()) {
        if (m_xml.isStartElement() && m_depth == parent + 1)
            return true;
        if (m_xml.isEndElement() && m_depth < parent)
            return false;
    }
    return false;
}

bool XmlPart::nextElement()
{
    while (step())
        if (m_xml.isStartElement())
            return true;
    return false;
}

QString XmlPart::allText()
{
    QString text;
    // The current element's depth; its own end tag drops the depth below this value, while nested
    // end tags do not.
    const int level = m_depth;
    while (step()) {
        if (m_xml.isCharacters())
            text += m_xml.text();
        else if (m_xml.isEndElement() && m_depth < level)
            break;
    }
    return text;
}

QString XmlPart::error() const
{
    return m_error;
}
