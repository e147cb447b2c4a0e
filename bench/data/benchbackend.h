#pragma once

#include "platform/data/connection.h"

#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// The backends a benchmark runs on: SQLite in a temporary folder always, PostgreSQL when the
// test cluster's QV_TEST_PG_* variables are set (scripts/pg-test-cluster start prints them).
struct BenchBackend
{
    QString name;
    std::unique_ptr<QTemporaryDir> dir;
    QString pgDatabase;
    qv::data::ConnectionParams params;
};

std::vector<BenchBackend> benchBackends();
void dropBenchBackend(BenchBackend &backend);

// One side of a comparison: setup runs before the clock starts, work is what is timed.
struct BenchSide
{
    std::function<void()> setup;
    std::function<void()> work;
};

struct Comparison
{
    double baselineMs = 0;   // medians of each side's times, for information
    double candidateMs = 0;
    double ratio = 0;        // median of the per-round ratios candidate / baseline
};

// Both sides once per round, the one going first changing from round to round, so drift and
// the neighbours' load on a shared machine weigh on both alike; a warm-up round is not counted.
// The figure is the median of the rounds' own ratios, not the ratio of two medians.
Comparison compareInRounds(int rounds, const BenchSide &baseline, const BenchSide &candidate);
