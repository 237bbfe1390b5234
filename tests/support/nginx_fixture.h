#pragma once
// A real nginx for download tests: its own prefix in a temporary folder,
// temp paths and pid inside it, errors on standard error, on a free loopback
// port chosen here (nginx cannot listen on port 0, so a bind failure retries
// on another port). Serves a document root with byte ranges; "/slow/" sends at
// a limited rate; tokens listed as lapsed answer 403 after reload().
#include "test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace qvtest {

class NginxFixture {
public:
    static QString binary()
    {
        const QString found = QStandardPaths::findExecutable(QStringLiteral("nginx"));
        if (!found.isEmpty())
            return found;
        return QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    }
    static bool available() { return !binary().isEmpty(); }

    explicit NginxFixture(qint64 slowBytesPerSecond = 2 * 1024 * 1024) : m_rate(slowBytesPerSecond)
    {
        for (const char *sub : {"www/files", "logs", "tmp", "conf"})
            QDir().mkpath(m_prefix.path() + u'/' + QLatin1String(sub));
    }
    ~NginxFixture() { stop(); }

    QString root() const { return m_prefix.path() + QStringLiteral("/www"); }
    QString accessLog() const { return m_prefix.path() + QStringLiteral("/logs/access.log"); }
    quint16 port() const { return m_port; }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

    bool start()
    {
        if (!available() || !m_prefix.isValid())
            return false;
        writeLapsed({});
        for (int attempt = 0; attempt < 8; ++attempt) {
            m_port = freePort();
            writeConfig();
            m_process = std::make_unique<QProcess>();
            m_process->setProcessChannelMode(QProcess::MergedChannels);
            m_process->start(binary(), {QStringLiteral("-p"), m_prefix.path() + u'/', QStringLiteral("-c"),
                                        QStringLiteral("conf/nginx.conf"), QStringLiteral("-e"), QStringLiteral("stderr")});
            if (!m_process->waitForStarted(5000))
                return false;
            if (spinUntil([this] { return listening() || m_process->state() == QProcess::NotRunning; }, 10000)
                && m_process->state() == QProcess::Running && listening())
                return true;
            m_output += m_process->readAll();
            stop();
        }
        return false;
    }
    void stop()
    {
        if (!m_process)
            return;
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(2000);
            }
        }
        m_output += m_process->readAll();
        m_process.reset();
    }
    QByteArray output() const { return m_output; }

    // Tokens whose links now answer 403; takes effect on reload.
    void writeLapsed(const QStringList &tokens)
    {
        QFile f(m_prefix.path() + QStringLiteral("/conf/lapsed.map"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        for (const QString &t : tokens)
            f.write(QStringLiteral("\"%1\" 1;\n").arg(t).toUtf8());
    }
    // Reloads the configuration (SIGHUP to the master) and returns once the
    // new workers answer: the configuration carries a generation number that
    // a path left out of the access log reports.
    bool reload()
    {
        if (!m_process || m_process->state() != QProcess::Running)
            return false;
        ++m_generation;
        writeConfig();
        ::kill(pid_t(m_process->processId()), SIGHUP);
        // The old workers finish what they serve and leave; until then a
        // kept-alive connection may still reach one of them.
        int inARow = 0;
        return spinUntil([this, &inARow] {
            inARow = servedGeneration() == m_generation && workers() == QStringList{QStringLiteral("nginx: worker process")}
                         ? inARow + 1
                         : 0;
            return inARow >= 3;
        }, 20000);
    }
    QStringList accessLines() const
    {
        QFile f(accessLog());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }
    // The command lines of the master's worker processes.
    QStringList workers() const
    {
        QStringList out;
        const QString master = QString::number(m_process->processId());
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &pid : pids) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // pid (comm) state ppid ...: the name may hold spaces, so read after its ')'.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (rest.size() < 2 || rest[1] != master.toLatin1())
                continue;
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmdline.open(QIODevice::ReadOnly))
                out.append(QString::fromLocal8Bit(cmdline.readAll()).remove(QChar(0)).trimmed());
        }
        return out;
    }
    int servedGeneration() const
    {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, m_port);
        if (!s.waitForConnected(1000))
            return -1;
        s.write("GET /generation HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray answer;
        while (s.waitForReadyRead(2000))
            answer += s.readAll();
        answer += s.readAll();
        const qsizetype body = answer.indexOf("\r\n\r\n");
        bool ok = false;
        const int generation = body < 0 ? -1 : answer.mid(body + 4).trimmed().toInt(&ok);
        return ok ? generation : -1;
    }
    bool listening() const
    {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, m_port);
        return s.waitForConnected(200);
    }
    void writeConfig()
    {
        const QString p = m_prefix.path();
        QString conf;
        conf += QStringLiteral("daemon off;\nmaster_process on;\nworker_processes 1;\n");
        // Workers could not read a private temporary folder as "nobody".
        if (::geteuid() == 0)
            conf += QStringLiteral("user root;\n");
        conf += QStringLiteral("pid %1/nginx.pid;\nerror_log stderr warn;\n").arg(p);
        conf += QStringLiteral("events { worker_connections 64; }\n");
        conf += QStringLiteral("http {\n"
                               "  log_format dl '$uri $arg_t $status \"$http_range\" $body_bytes_sent';\n"
                               "  access_log %1/logs/access.log dl;\n"
                               "  client_body_temp_path %1/tmp/body;\n  proxy_temp_path %1/tmp/proxy;\n"
                               "  fastcgi_temp_path %1/tmp/fastcgi;\n  uwsgi_temp_path %1/tmp/uwsgi;\n"
                               "  scgi_temp_path %1/tmp/scgi;\n"
                               "  default_type application/octet-stream;\n  sendfile on;\n  gzip off;\n"
                               "  map $arg_t $lapsed { default 0; include %1/conf/lapsed.map; }\n"
                               "  server {\n    listen 127.0.0.1:%2;\n    root %1/www;\n"
                               "    location /files/ { if ($lapsed) { return 403; } }\n"
                               "    location /slow/ { if ($lapsed) { return 403; } alias %1/www/files/; limit_rate %3; }\n"
                               "    location = /generation { access_log off; return 200 \"%4\"; }\n"
                               "  }\n}\n")
                    .arg(p)
                    .arg(m_port)
                    .arg(m_rate)
                    .arg(m_generation);
        QFile f(p + QStringLiteral("/conf/nginx.conf"));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(conf.toUtf8());
    }

    QTemporaryDir m_prefix;
    qint64 m_rate;
    quint16 m_port = 0;
    int m_generation = 0;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
};

} // namespace qvtest
