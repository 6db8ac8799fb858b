// GMime first: GLib's headers use names that Qt defines as macros.
#include <gmime/gmime.h>

#include "multipartform.h"

#include <memory>
#include <mutex>

namespace lumora {

namespace {

// Ties one GObject reference to a unique_ptr's scope, so each early return below drops the
// streams, parser and form it made.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template<typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// The decoded content of one part.
QByteArray contentOf(GMimePart* part)
{
    // Writes the part's content through its data wrapper into a memory stream; a part with no
    // content, or whose write fails, gives an empty QByteArray rather than dropping the part.
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return {};
    GObjectPtr<GMimeStream> out(g_mime_stream_mem_new());
    if (g_mime_data_wrapper_write_to_stream(wrapper, out.get()) < 0)
        return {};
    // The byte array belongs to the memory stream, so it is copied into the QByteArray before out
    // is unreferenced on return.
    const GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

} // namespace

QList<FormPart> parseFormData(const QString& contentType, const QByteArray& body)
{
    // The media type is compared ignoring case and surrounding whitespace; any other type gives an
    // empty list without touching GMime.
    if (!contentType.trimmed().startsWith(QLatin1String("multipart/form-data"), Qt::CaseInsensitive))
        return {};
    // g_mime_init runs once for the process, even when several worker threads parse forms at the
    // same time.
    static std::once_flag initialized;
    std::call_once(initialized, [] { g_mime_init(); });

    // The parser reads a whole MIME entity: the request's Content-Type as its one header
    // line, then the body.
    QString headerValue = contentType;
    // Removing CR and LF keeps the value to one header line, so it cannot end the header block
    // early or add header lines of its own.
    headerValue.remove('\r').remove('\n');
    const QByteArray header = "Content-Type: " + headerValue.toUtf8() + "\r\n\r\n";
    GObjectPtr<GMimeStream> entity(g_mime_stream_cat_new());
    GObjectPtr<GMimeStream> headerStream(
        g_mime_stream_mem_new_with_buffer(header.constData(), size_t(header.size())));
    GObjectPtr<GMimeStream> bodyStream(
        g_mime_stream_mem_new_with_buffer(body.constData(), size_t(body.size())));
    // Order matters: the parser must read the header first, then the body as that entity's
    // content.
    g_mime_stream_cat_add_source(GMIME_STREAM_CAT(entity.get()), headerStream.get());
    g_mime_stream_cat_add_source(GMIME_STREAM_CAT(entity.get()), bodyStream.get());
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(entity.get()));
    GObjectPtr<GMimeObject> form(g_mime_parser_construct_part(parser.get(), nullptr));
    // A body that does not parse as a multipart, such as one whose boundary never appears, gives
    // an empty list.
    if (!form || !GMIME_IS_MULTIPART(form.get()))
        return {};

    QList<FormPart> parts;
    GMimeMultipart* multipart = GMIME_MULTIPART(form.get());
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
        GMimeObject* object = g_mime_multipart_get_part(multipart, i);
        // A nested multipart, or a part without a name in its Content-Disposition, is skipped, so
        // the list can be shorter than the part count.
        const char* name = g_mime_object_get_content_disposition_parameter(object, "name");
        if (!GMIME_IS_PART(object) || !name)
            continue;
        GMimePart* part = GMIME_PART(object);
        // A part without a filename gets an empty filename, since g_mime_part_get_filename then
        // gives null.
        parts.append(
            { QString::fromUtf8(name), QString::fromUtf8(g_mime_part_get_filename(part)), contentOf(part) });
    }
    return parts;
}

} // namespace lumora
