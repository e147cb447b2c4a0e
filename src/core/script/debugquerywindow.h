#pragma once

#include <QWidget>

namespace qv::data {
class DataSet;
}

// The window qDebugQuery opens: a read-only grid over a dataset's rows as they are now,
// captioned with the dataset's name, non-modal and above the other windows.
class DebugQueryWindow : public QWidget
{
    Q_OBJECT
public:
    DebugQueryWindow(const qv::data::DataSet &dataSet, QWidget *owner);
};
