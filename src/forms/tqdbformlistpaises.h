#pragma once

#include <QWidget>

// The countries list.
class TQDBFormListPaises : public QWidget
{
    Q_OBJECT
public:
    explicit TQDBFormListPaises(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListPaises"));
    }
};
