#pragma once

#include "signing/common/qstream.h"

#include <QByteArray>

namespace qsign {

// True when every callback the libraries use is set.
bool usableStream(const QStream *stream);
// Reads from the stream's current position to its end; false when a callback fails.
bool readToEnd(const QStream *stream, QByteArray &data);
// Seeks to the position and writes all the bytes there; false when a callback fails.
bool writeAt(const QStream *stream, qint64 position, const QByteArray &data);


// The whole content of a stream and the position it was handed over at.
struct StreamSnapshot {
    QByteArray content;
    qint64 position = 0;
};

// Reads the whole stream, remembering the caller's position; the stream is left at its end.
bool snapshot(const QStream *stream, StreamSnapshot &state);

// Replaces the stream's content by data and cuts it to that length; on failure it tries to put
// the original content back. False when the new content could not be written.
bool replaceContent(const QStream *stream, const QByteArray &data, const StreamSnapshot &original);

} // namespace qsign
