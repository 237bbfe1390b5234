#pragma once
// The poll composer (PollComposerSheet.qml): a question and 2 to 6 options.
// "Post poll" is allowed while the question is not blank and at least two
// options are filled; it answers the trimmed question and the filled
// options, trimmed, in order. Nothing is compared or limited.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

struct PollDraft {
    QString question;
    QStringList options;
    bool operator==(const PollDraft &) const = default;
};

class QV_APP_EXPORT PollComposerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY changed)
    // The option fields' texts as typed; its length changes only on add/remove.
    Q_PROPERTY(QStringList options READ options NOTIFY optionsChanged)
    Q_PROPERTY(int optionCount READ optionCount NOTIFY optionsChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY optionsChanged)
    Q_PROPERTY(bool canRemove READ canRemove NOTIFY optionsChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)

public:
    static constexpr int kMinOptions = 2;
    static constexpr int kMaxOptions = 6;

    explicit PollComposerState(QObject *parent = nullptr);

    QString question() const { return m_question; }
    void setQuestion(const QString &text);
    QStringList options() const { return m_options; }
    int optionCount() const { return int(m_options.size()); }
    bool canAdd() const { return m_options.size() < kMaxOptions; }
    bool canRemove() const { return m_options.size() > kMinOptions; }

    // The option texts trimmed, blank ones left out, in order.
    QStringList filled() const;
    bool valid() const;
    // The poll "Post poll" answers; none while not valid.
    std::optional<PollDraft> draft() const;

    Q_INVOKABLE void setOption(int index, const QString &text);
    Q_INVOKABLE void addOption();
    Q_INVOKABLE void removeOption(int index);

Q_SIGNALS:
    void changed();
    void optionsChanged();

private:
    QString m_question;
    QStringList m_options{QString(), QString()};
};

// Opens the poll composer over the window of `context`: the poll, or none
// when it was closed without posting.
QV_APP_EXPORT QCoro::Task<std::optional<PollDraft>> showPollComposer(QQuickItem *context);

} // namespace qv
