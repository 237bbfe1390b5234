#pragma once
// A fresh error box per test: its spool lives in a temporary support folder,
// its install id in a temporary INI file, time on a virtual clock.
#include "error_box.h"
#include "log.h"
#include "qoe_fault.h"
#include "virtual_clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

class TelemetryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previousSink = qv::setLogSink([this](const QString &line) { logLines << line; });
        wire();
    }

    void TearDown() override
    {
        qv::ErrorBox::resetForTest();
        qv::QoeFault::resetForTest();
        qv::setLogSink(previousSink);
    }

    // What a process start does: the box's seams, then init.
    void wire()
    {
        qv::ErrorBox::setSupportDirProvider([this] { return dir.path(); });
        const QString ini = dir.filePath(QStringLiteral("prefs.ini"));
        qv::ErrorBox::setInstallIdStore({
            [ini] { return QSettings(ini, QSettings::IniFormat).value(QStringLiteral("install")).toString(); },
            [ini](const QString &id) {
                QSettings settings(ini, QSettings::IniFormat);
                settings.setValue(QStringLiteral("install"), id);
            },
        });
    }

    void restart()
    {
        qv::ErrorBox::resetForTest();
        qv::QoeFault::resetForTest();
        wire();
        qv::ErrorBox::init();
    }

    QString spoolPath() const { return dir.filePath(QStringLiteral("error_box/spool.json")); }

    QJsonArray spoolEvents() const
    {
        QFile file(spoolPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("events")).toArray();
    }

    QStringList messages() const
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
    }
    void advance(qint64 ms)
    {
        clock->advance(ms);
        settle();
    }

    QTemporaryDir dir;
    QStringList logLines;
    qv::LogSink previousSink;
    qv::ScopedVirtualClock clock;
};
