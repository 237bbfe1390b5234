#pragma once
// A fresh error box per test, as a new process would have it: its own home
// folder (preferences and the support folder live under it in QStandardPaths
// test mode), time on a virtual clock, log lines collected.
#include "app_storage.h"
#include "error_box.h"
#include "log.h"
#include "qoe_fault.h"
#include "virtual_clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "test_support.h"

#include <functional>

using qvtest::PrivateHome;

class TelemetryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousSink = qv::setLogSink([this](const QString &line) { logLines << line; });
    }

    void TearDown() override
    {
        qv::ErrorBox::resetForTest();
        qv::QoeFault::resetForTest();
        qv::setLogSink(previousSink);
    }

    // A new process: the box starts from its spool and its stored install id.
    void restart()
    {
        qv::ErrorBox::resetForTest();
        qv::QoeFault::resetForTest();
        qv::ErrorBox::init();
    }

    static QString supportPath() { return qv::AppStorage::support().value_or(QString()); }
    static QString spoolPath() { return supportPath() + QStringLiteral("/error_box/spool.json"); }

    static QJsonArray spoolEvents()
    {
        QFile file(spoolPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("events")).toArray();
    }

    static QStringList messages()
    {
        QStringList out;
        for (const QJsonObject &e : qv::ErrorBox::pendingEnvelopes())
            out << e.value(QStringLiteral("message")).toString();
        return out;
    }

    // Coroutines resume through queued calls, and a chain of them (a timer
    // ends a sleep, which ends a task, which ends a wait) posts one call per
    // link: deliver them until none are left.
    static void settle()
    {
        for (int i = 0; i < 50; ++i)
            QCoreApplication::sendPostedEvents();
        qv::ErrorBox::waitForSpoolWrites();
        QCoreApplication::sendPostedEvents();
    }
    void advance(qint64 ms)
    {
        clock->advance(ms);
        settle();
    }

    // Spins the event loop (real network I/O) until cond() holds, capped.
    static bool spinUntil(const std::function<bool()> &cond, int capMs = 10000) { return qvtest::spinUntil(cond, capMs); }

    PrivateHome home;
    QStringList logLines;
    qv::LogSink previousSink;
    qv::ScopedVirtualClock clock;
};
