/*
 * Scans a JSON body byte by byte without building a tree. Outside strings it tracks braces,
 * brackets, commas and colons to keep a stack of frames. Inside each string it checks every escape
 * and every multi-byte UTF-8 sequence. The frames record the array index and the last member name
 * at each level, so at the first bad string faultDetail can turn them into a path. It does not
 * check that the JSON is well formed.
 */
#include "jsontext.h"

#include <vector>

namespace {

// One open object or array on the way to the string being read.
struct Frame {
    bool array = false;
    qsizetype index = 0; // arrays: the item being read
    // These are offsets into the body's raw bytes, so a name with escapes appears with them as
    // written. Both are -1 until the object's first name is read.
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
    // These narrow the second byte's range. After E0 it must be A0 or above (no overlong form),
    // after ED at most 9F (no surrogates), after F0 at least 90 (no overlong form), and after F4
    // at most 8F (nothing past U+10FFFF). Leads C0, C1 and F5 upward are already refused.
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

QString faultDetail(
    const std::vector<Frame>& frames, const QByteArray& json, bool inName, const char* problem)
{
    QString path;
    // For {"nodes":[{"a":1,"text":"\xff"}]} the frames give nodes, [0] and text, joined as
    // nodes[0].text; an index adds no dot.
    for (size_t f = 0; f < frames.size(); ++f) {
        const Frame& frame = frames[f];
        if (frame.array) {
            path += QStringLiteral("[%1]").arg(frame.index);
        } else if (!(inName && f + 1 == frames.size()) && frame.keyStart >= 0) {
            if (!path.isEmpty())
                path += '.';
            path += QString::fromUtf8(json.mid(frame.keyStart, frame.keyEnd - frame.keyStart));
        }
    }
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

QString findTextFault(const QByteArray& json)
{
    static const char* const kBadUtf8 = "it holds bytes that are not UTF-8";
    static const char* const kHalfPair = "it holds half of a UTF-16 surrogate pair";
    const char* data = json.constData();
    const qsizetype size = json.size();
    std::vector<Frame> frames;
    bool expectName = false;
    for (qsizetype i = 0; i < size; ++i) {
        switch (data[i]) {
        case '{':
            frames.push_back(Frame { false, 0, -1, -1 });
            expectName = true;
            break;
        case '[':
            frames.push_back(Frame { true, 0, -1, -1 });
            break;
        case '}':
        case ']':
            if (!frames.empty())
                frames.pop_back();
            expectName = false;
            break;
        case ',':
            // A comma in an array moves to the next item; in an object it means a name comes next.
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
                        // Skips the escaped character, so \" does not end the string.
                        ++i; // a one-character escape such as \" or \\ (or a broken one)
                        continue;
                    }
                    // size - i - 6 may be negative, which escapedUnit turns into -1. A full pair
                    // spans twelve bytes: 6 here, 5 below and the loop's ++i.
                    if (isHighSurrogate(unit) && isLowSurrogate(escapedUnit(data + i + 6, size - i - 6)))
                        i += 6;
                    else if (isHighSurrogate(unit) || isLowSurrogate(unit))
                        problem = kHalfPair;
                    i += 5;
                } else if (uchar(data[i]) >= 0x80) {
                    const int length = utf8SequenceLength(reinterpret_cast<const uchar*>(data + i), size - i);
                    if (length == 0)
                        problem = kBadUtf8;
                    // With length 0 the fault returns first, so i never steps back.
                    i += length - 1;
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
