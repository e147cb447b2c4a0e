#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct RtfSample
{
    const char *name;
    QByteArray rtf;
    QString expected;
};

// Documents and the sketch (or plain text) they read to.
QList<RtfSample> wellFormedSamples();
QList<RtfSample> plainTextSamples();
QList<RtfSample> malformedInputSamples();
