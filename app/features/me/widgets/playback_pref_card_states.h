#pragma once
// The cards that set how titles play on this device: the subtitle languages
// (three slots, kept in step with the account by the subtitle preferences)
// with the code page subtitle files are read in, and software rendering.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class QV_APP_EXPORT SubtitlesCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Both the languages and the code page have been read.
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // The three slots' codes ("" for an empty slot).
    Q_PROPERTY(QStringList slots READ slotCodes NOTIFY changed)
    Q_PROPERTY(QString codepage READ codepage NOTIFY changed)
    // {value, label} lists: the languages; "None" and the languages; the code pages.
    Q_PROPERTY(QVariantList languageOptions READ languageOptions CONSTANT)
    Q_PROPERTY(QVariantList fallbackOptions READ fallbackOptions CONSTANT)
    Q_PROPERTY(QVariantList codepageOptions READ codepageOptions CONSTANT)

public:
    explicit SubtitlesCardState(QObject *parent = nullptr);

    bool loaded() const { return m_languages.has_value() && m_codepage.has_value(); }
    const std::optional<QStringList> &languages() const { return m_languages; }
    QStringList slotCodes() const;
    QString codepage() const { return m_codepage.value_or(QString()); }
    static QVariantList languageOptions();
    static QVariantList fallbackOptions();
    static QVariantList codepageOptions();
    // The code at index, or "" when the list is shorter.
    static QString slotOf(const QStringList &list, int index);

    // Reads the languages, then the code page, and shows both at once.
    Q_INVOKABLE void start();
    QCoro::Task<> load();
    Q_INVOKABLE void setLanguage(int index, const QString &code);
    Q_INVOKABLE void setCodepage(const QString &code);

Q_SIGNALS:
    void changed();

private:
    std::optional<QStringList> m_languages;
    std::optional<QString> m_codepage;
};

// The software-render switch shows PlayerRenderPrefs; this reads it once
// and passes a change on.
class QV_APP_EXPORT SoftwareRenderCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit SoftwareRenderCardState(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE void start();
    Q_INVOKABLE void set(bool on);
};

} // namespace qv
