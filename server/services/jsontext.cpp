#include "jsontext.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumora {

namespace {

// One open object or array on the way to the string being read.
struct Frame {
    bool array = false;
    qsizetype index = 0; // arrays: the item being read
    qsizetype keyStart = -1; // objects: the name of the member being read, as raw bytes
    qsizetype keyEnd = -1;
};

bool isHighSurrogate(int unit)
{
    return unit >= 0xd800 && unit <= 0xdbff;
}

bool isLowSurrogate(int unit)
{
    return unit >= 0xdc00 && unit <= 0xdfff;
}

// The UTF-16 unit of the \uXXXX escape at p (pointing at its backslash), or -1.
int escapedUnit(const char* p, qsizetype left)
{
    if (left < 6 || p[0] != '\\' || p[1] != 'u')
        return -1;
    int unit = 0;
    for (int k = 2; k < 6; ++k) {
        const char c = p[k];
        const int digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'             ? c - 'a' + 10
            : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                               : -1;
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// The length of the well-formed UTF-8 sequence at p, whose lead byte is not ASCII; 0 when
// it is not one (overlong forms, encoded surrogates and values past U+10FFFF included).
int utf8SequenceLength(const uchar* p, qsizetype left)
{
    const uchar lead = p[0];
    int length = 0;
    uchar low = 0x80;
    uchar high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4;
    else
        return 0;
    if (lead == 0xe0)
        low = 0xa0;
    else if (lead == 0xed)
        high = 0x9f;
    else if (lead == 0xf0)
        low = 0x90;
    else if (lead == 0xf4)
        high = 0x8f;
    if (left < length || p[1] < low || p[1] > high)
        return 0;
    for (int k = 2; k < length; ++k) {
        if ((p[k] & 0xc0) != 0x80)
            return 0;
    }
    return length;
}

// A strict reader of JSON that checks and counts without building anything. It accepts a
// subset of what Qt's reader accepts, never more: whatever it is unsure of, it refuses.
class ShapeReader {
public:
    explicit ShapeReader(const QByteArray& json)
        : m_p(json.constData())
        , m_end(json.constData() + json.size())
    { }

    bool readBody(DiagramBodyShape* shape)
    {
        skipSpace();
        if (!take('{'))
            return false;
        bool seen[3] = { false, false, false };
        skipSpace();
        if (take('}'))
            return false;
        do {
            skipSpace();
            const char* name = m_p + 1;
            if (!readString())
                return false;
            const QByteArray key = QByteArray::fromRawData(name, m_p - 1 - name);
            const int known = key == "title" ? 0 : key == "nodes" ? 1 : key == "edges" ? 2 : -1;
            // A name spelt with escapes may still be one of these: left to Qt's reader.
            if (key.contains('\\') || (known >= 0 && seen[known]))
                return false;
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            const char* start = m_p;
            bool ok = false;
            if (known == 0)
                ok = m_p < m_end && *m_p == '"' && readString();
            else if (known > 0)
                ok = readArrayOfObjects(known == 1 ? &shape->nodes : &shape->edges);
            else
                ok = readValue(1);
            if (!ok)
                return false;
            if (known == 0)
                shape->titleToken = QByteArray(start, m_p - start);
            if (known >= 0)
                seen[known] = true;
            skipSpace();
        } while (take(','));
        if (!take('}'))
            return false;
        skipSpace();
        return m_p == m_end && seen[0] && seen[1] && seen[2];
    }

private:
    static constexpr int kMaxDepth = 200;

    bool take(char c)
    {
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool readArrayOfObjects(qsizetype* count)
    {
        if (!take('['))
            return false;
        skipSpace();
        if (take(']'))
            return true;
        do {
            skipSpace();
            if (m_p >= m_end || *m_p != '{' || !readValue(2))
                return false;
            ++*count;
            skipSpace();
        } while (take(','));
        return take(']');
    }

    bool readValue(int depth)
    {
        if (m_p >= m_end || depth > kMaxDepth)
            return false;
        switch (*m_p) {
        case '"':
            return readString();
        case '{':
            return readContainer('}', depth);
        case '[':
            return readContainer(']', depth);
        case 't':
            return readWord("true");
        case 'f':
            return readWord("false");
        case 'n':
            return readWord("null");
        default:
            return readNumber();
        }
    }

    // An object (close '}') or an array (close ']'), m_p at its opening bracket.
    bool readContainer(char close, int depth)
    {
        ++m_p;
        skipSpace();
        if (take(close))
            return true;
        do {
            skipSpace();
            if (close == '}') {
                if (m_p >= m_end || *m_p != '"' || !readString())
                    return false;
                skipSpace();
                if (!take(':'))
                    return false;
                skipSpace();
            }
            if (!readValue(depth + 1))
                return false;
            skipSpace();
        } while (take(','));
        return take(close);
    }

    bool readWord(const char* word)
    {
        const qsizetype length = qsizetype(qstrlen(word));
        if (m_end - m_p < length || qstrncmp(m_p, word, size_t(length)) != 0)
            return false;
        m_p += length;
        return true;
    }

    // Plain decimals only, short enough to stay within a double's range and precision;
    // exponents and long digit runs are left to Qt's reader.
    bool readNumber()
    {
        const char* start = m_p;
        const auto digits = [this] {
            const char* first = m_p;
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            return m_p > first;
        };
        take('-');
        if (take('0')) {
            if (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                return false;
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits())
            return false;
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E'))
            return false;
        return m_p - start <= 24;
    }

    // A string, m_p at its opening quote: escapes, UTF-8 and surrogate pairs all checked.
    bool readString()
    {
        ++m_p;
        while (m_p < m_end) {
            const uchar c = uchar(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                const int unit = escapedUnit(m_p, m_end - m_p);
                if (unit >= 0) {
                    if (unit == 0 || isLowSurrogate(unit))
                        return false;
                    if (isHighSurrogate(unit)) {
                        if (!isLowSurrogate(escapedUnit(m_p + 6, m_end - m_p - 6)))
                            return false;
                        m_p += 6;
                    }
                    m_p += 6;
                } else if (m_end - m_p >= 2 && m_p[1] != 0 && std::strchr("\"\\/bfnrt", m_p[1])) {
                    m_p += 2;
                } else {
                    return false;
                }
            } else if (c >= 0x80) {
                const int length = utf8SequenceLength(reinterpret_cast<const uchar*>(m_p), m_end - m_p);
                if (length == 0)
                    return false;
                m_p += length;
            } else {
                ++m_p;
            }
        }
        return false;
    }

    const char* m_p;
    const char* m_end;
};

// The first (or last) count units of text, a pair of surrogates kept whole or left out.
QStringView firstUnits(QStringView text, qsizetype count)
{
    return text.left(count > 0 && text.at(count - 1).isHighSurrogate() ? count - 1 : count);
}

QStringView lastUnits(QStringView text, qsizetype count)
{
    const QStringView last = text.right(count);
    return !last.isEmpty() && last.at(0).isLowSurrogate() ? last.mid(1) : last;
}

// A member's name as a detail shows it: names are the client's to choose, details are short.
QString shownName(const QByteArray& json, const Frame& frame)
{
    constexpr qsizetype kLongest = 40;
    const qsizetype length = frame.keyEnd - frame.keyStart;
    // Four bytes a character at most: the cut, if any, falls past what is shown.
    const QString name = QString::fromUtf8(json.mid(frame.keyStart, std::min(length, 4 * kLongest)));
    return name.size() > kLongest ? firstUnits(name, kLongest).toString() + QChar(0x2026) : name;
}

QString faultDetail(
    const std::vector<Frame>& frames, const QByteArray& json, bool inName, const char* problem)
{
    // The nesting is bounded, and so is the path: its start and its end, the rest elided.
    constexpr qsizetype kLongestPath = 160;
    QString path;
    for (size_t f = 0; f < frames.size(); ++f) {
        const Frame& frame = frames[f];
        if (frame.array) {
            path += QStringLiteral("[%1]").arg(frame.index);
        } else if (!(inName && f + 1 == frames.size()) && frame.keyStart >= 0) {
            if (!path.isEmpty())
                path += '.';
            path += shownName(json, frame);
        }
    }
    if (path.size() > kLongestPath)
        path = firstUnits(path, kLongestPath / 2).toString() + QChar(0x2026)
            + lastUnits(path, kLongestPath / 2).toString();
    const QString fault = QString::fromLatin1(problem);
    if (inName)
        return path.isEmpty()
            ? QStringLiteral("The name of a member is not valid text: %1.").arg(fault)
            : QStringLiteral("The name of a member of \"%1\" is not valid text: %2.").arg(path, fault);
    if (path.isEmpty())
        return QStringLiteral("The request body is not valid text: %1.").arg(fault);
    return QStringLiteral("The member \"%1\" is not valid text: %2.").arg(path, fault);
}

} // namespace

bool readDiagramBodyShape(const QByteArray& json, DiagramBodyShape* shape)
{
    *shape = {};
    return ShapeReader(json).readBody(shape);
}

QString findTextFault(const QByteArray& json)
{
    static const char* const kBadUtf8 = "it holds bytes that are not UTF-8";
    static const char* const kHalfPair = "it holds half of a UTF-16 surrogate pair";
    // Neither database keeps U+0000 in text alike (PostgreSQL refuses it), so no text
    // member may hold it, written raw or escaped.
    static const char* const kNul = "it holds the character U+0000";
    static const char* const kRawControl = "it holds a control character that is not written as an escape";
    const char* data = json.constData();
    const qsizetype size = json.size();
    std::vector<Frame> frames;
    bool expectName = false;
    for (qsizetype i = 0; i < size; ++i) {
        switch (data[i]) {
        case '{':
        case '[':
            // Checked before anything is kept for it, so a body of brackets costs no more
            // than a body of anything else.
            if (int(frames.size()) == kMaxJsonNesting)
                return QStringLiteral("The request body nests arrays and objects more than %1 deep.")
                    .arg(kMaxJsonNesting);
            frames.push_back(Frame { data[i] == '[', 0, -1, -1 });
            expectName = data[i] == '{';
            break;
        case '}':
        case ']':
            if (!frames.empty())
                frames.pop_back();
            expectName = false;
            break;
        case ',':
            if (!frames.empty() && frames.back().array)
                ++frames.back().index;
            else
                expectName = true;
            break;
        case ':':
            expectName = false;
            break;
        case '"': {
            const bool isName = expectName && !frames.empty() && !frames.back().array;
            const qsizetype start = i + 1;
            for (++i; i < size && data[i] != '"'; ++i) {
                const char* problem = nullptr;
                if (data[i] == '\\') {
                    const int unit = escapedUnit(data + i, size - i);
                    if (unit < 0) {
                        ++i; // a one-character escape such as \" or \\ (or a broken one)
                        continue;
                    }
                    if (unit == 0)
                        problem = kNul;
                    else if (isHighSurrogate(unit) && isLowSurrogate(escapedUnit(data + i + 6, size - i - 6)))
                        i += 6;
                    else if (isHighSurrogate(unit) || isLowSurrogate(unit))
                        problem = kHalfPair;
                    i += 5;
                } else if (uchar(data[i]) >= 0x80) {
                    const int length = utf8SequenceLength(reinterpret_cast<const uchar*>(data + i), size - i);
                    if (length == 0)
                        problem = kBadUtf8;
                    i += length - 1;
                } else if (data[i] == 0) {
                    problem = kNul;
                } else if (uchar(data[i]) < 0x20) {
                    problem = kRawControl;
                }
                if (problem)
                    return faultDetail(frames, json, isName, problem);
            }
            if (isName) {
                frames.back().keyStart = start;
                frames.back().keyEnd = i;
            }
            break;
        }
        default:
            break;
        }
    }
    return {};
}

} // namespace lumora
