/*
 * Reads and rewrites caller-owned streams through their callbacks, checking each reported count or
 * position. A caller takes a snapshot first and later hands it to replaceContent, which needs the
 * old content and position to undo a failed write.
 */
#include "signing/common/streamio.h"

namespace qsign {

bool usableStream(const QStream *stream)
{
    // setSize is left out because it is optional: code that wants to cut a stream must test it
    // first.
    return stream && stream->read && stream->write && stream->seek && stream->size;
}

bool readToEnd(const QStream *stream, QByteArray &data)
{
    data.clear();
    if (!usableStream(stream))
        return false;
    char buffer[65536];
    for (;;) {
        const int64_t count = stream->read(stream->context, buffer, sizeof buffer);
        // A count above the buffer's size would make append read past its end.
        if (count < 0 || count > int64_t(sizeof buffer))
            return false;
        if (count == 0)
            return true;
        data.append(buffer, qsizetype(count));
    }
}

bool writeAt(const QStream *stream, qint64 position, const QByteArray &data)
{
    if (!usableStream(stream) || stream->seek(stream->context, position, QStreamBegin) != position)
        return false;
    qint64 done = 0;
    while (done < data.size()) {
        const int64_t count = stream->write(stream->context, data.constData() + done, data.size() - done);
        // Short writes are continued, but a count of 0 is a failure, or the loop might never end.
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}


bool snapshot(const QStream *stream, StreamSnapshot &state)
{
    if (!usableStream(stream))
        return false;
    state.position = stream->seek(stream->context, 0, QStreamCurrent);
    // A position beyond the content is refused, so callers can use it as an offset into content.
    return state.position >= 0 && stream->seek(stream->context, 0, QStreamBegin) == 0
           && readToEnd(stream, state.content) && state.position <= state.content.size();
}

bool replaceContent(const QStream *stream, const QByteArray &data, const StreamSnapshot &original)
{
    // Without a way to cut the stream, a shorter result would leave the old tail behind it.
    if (!stream->setSize && data.size() < original.content.size())
        return false;
    const auto cut = [stream](qint64 size) { return !stream->setSize || stream->setSize(stream->context, size) == 0; };
    if (writeAt(stream, 0, data) && cut(data.size()) && stream->seek(stream->context, 0, QStreamBegin) == 0)
        return true;
    // Restores as far as the callbacks allow; the result is false either way.
    writeAt(stream, 0, original.content);
    cut(original.content.size());
    stream->seek(stream->context, original.position, QStreamBegin);
    return false;
}

} // namespace qsign
