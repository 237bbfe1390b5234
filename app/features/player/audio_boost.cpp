/*
 * Raises a player's loudness with a limiter filter and falls back to libmpv's volume when that
 * fails. Each change goes through run(), which sends a command by way of the runner and compares
 * the property read back with what was asked, so a command that was silently ignored counts as a
 * failure. set() and setLevel() share m_boost, m_level and m_softGain, since both may write the
 * same volume property. AudioBoostControlState turns the result into text for the panel and keeps
 * exceptions away from it.
 */
#include "audio_boost.h"

#include "mpv_player.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qv {

namespace {

const QString kBoostObjectName = QStringLiteral("player audio boost");

// A boost of 150 gives "@qv-volume-boost:lavfi=[alimiter=level_in=1.50:limit=0.95:…]". libmpv
// replaces a filter that has the same label, so going from 125 to 150 does not stack two boosts.
QString boostFilterText(double boost)
{
    return QString::fromLatin1(AudioBoost::kLabel) + QStringLiteral(":lavfi=[alimiter=level_in=") +
           QString::number(boost / 100.0, 'f', 2) +
           QStringLiteral(":limit=0.95:level=disabled:attack=5:release=50:latency=1]");
}

// Runs the command on any player and reads the property back as text:
// libmpv's own text form where the player is libmpv, else what the player
// answers for it.
QCoro::Task<QVariant> boostRunOnPlayer(QPointer<PlayerBackend> player, QVariantList command)
{
    if (!player || player->isDisposed())
        throw std::runtime_error("Audio processing unavailable");
    auto running = player->command(command);
    co_await running;
    // The player can be destroyed while the command runs, so it is tested again before the
    // read-back.
    if (!player)
        throw std::runtime_error("Audio processing unavailable");
    const bool isSet = command.value(0).toString() == u"set";
    const QString property = isSet ? command.value(1).toString() : QStringLiteral("af");
    QString text;
    if (auto *mpv = qobject_cast<MpvPlayer *>(player.data()))
        text = mpv->stringProperty(property).value_or(QString());
    else
        text = player->playerProperty(property).toString();
    co_return QVariant(text);
}

} // namespace

AudioBoost::AudioBoost(Runner runner, QObject *parent) : QObject(parent), m_runner(std::move(runner))
{
    setObjectName(kBoostObjectName);
}

double AudioBoost::clamp(double value)
{
    if (!std::isfinite(value))
        return 100;
    return std::clamp(value, 100.0, 200.0);
}

QVariantList AudioBoost::filter(double boost)
{
    return {QStringLiteral("af"), QStringLiteral("add"), boostFilterText(clamp(boost))};
}

QVariantList AudioBoost::softGainCommand(double boost, double level)
{
    const double l = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
    // libmpv's volume is cubic: the gain is (volume / 100)³. A boost of 200 at level 1 therefore
    // needs 100 × ∛2 = 125.99, which doubles the amplitude, while a plain 200 would multiply it by
    // eight.
    const double volume = 100.0 * l * std::cbrt(clamp(boost) / 100.0);
    return {QStringLiteral("set"), QStringLiteral("volume"), QString::number(volume, 'f', 2)};
}

bool AudioBoost::commandApplied(const QVariantList &command, const QVariant &readBack)
{
    const QString verb = command.value(0).toString();
    const QString value = readBack.toString();
    if (verb == u"set") {
        bool ok = false;
        const double read = value.trimmed().toDouble(&ok);
        const double wanted = command.value(2).toString().toDouble();
        // The command carries two decimals, so the number is compared with a tolerance, not as
        // text. An empty read-back does not parse and counts as not applied.
        return ok && std::abs(read - wanted) < 0.01;
    }
    if (command.value(1).toString() == u"remove")
        return !value.contains(QLatin1String(kLabel));
    // Reduces the filter text to what stands between "lavfi=[" and "]", so the wrapper may be
    // printed differently in the read-back. Comparing the parameters as well as the label catches
    // an older boost still in place under the same label.
    const QString text = command.value(2).toString();
    const qsizetype open = text.indexOf(QLatin1String("lavfi=["));
    QString params = open < 0 ? text : text.mid(open + 7);
    if (params.endsWith(QLatin1Char(']')))
        params.chop(1);
    return value.contains(QLatin1String(kLabel)) && value.contains(params);
}

QCoro::Task<> AudioBoost::run(QVariantList command)
{
    auto running = m_runner(command);
    const QVariant readBack = co_await running;
    if (!commandApplied(command, readBack))
        throw std::runtime_error("Audio boost filter was not applied");
}

QCoro::Task<> AudioBoost::applyBoost(double boost)
{
    if (!m_softGain) {
        try {
            auto adding = run(filter(boost));
            co_await adding;
            co_return;
        } catch (...) {
            // Nothing resets this flag, so later boosts go straight to the volume without trying
            // the filter again.
            m_softGain = true;
            Q_EMIT changed();
        }
    }
    // Stands outside the handler because C++ does not allow co_await inside a catch block.
    auto gain = run(softGainCommand(boost, m_level));
    co_await gain;
}

QCoro::Task<> AudioBoost::set(double boost)
{
    if (m_busy)
        co_return;
    const double wanted = clamp(boost);
    // m_boost changes only after success, so choosing the same value again after a failure is a
    // real retry.
    if (wanted == m_boost)
        co_return;
    m_busy = true;
    Q_EMIT changed();
    QPointer<AudioBoost> self(this);
    try {
        if (wanted != 100) {
            auto applying = applyBoost(wanted);
            co_await applying;
        } else if (m_softGain) {
            // At 100 the cube root is 1, so this brings the volume back to 100 × level.
            auto gain = run(softGainCommand(100, m_level));
            co_await gain;
        } else {
            auto removing = run({QStringLiteral("af"), QStringLiteral("remove"), QString::fromLatin1(kLabel)});
            co_await removing;
        }
    } catch (...) {
        // The flag is released before the rethrow; left set, it would make every later set()
        // return at once.
        if (self) {
            m_busy = false;
            Q_EMIT changed();
        }
        throw;
    }
    if (!self)
        co_return;
    m_boost = wanted;
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<> AudioBoost::setLevel(double level)
{
    m_level = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
    // With the limiter carrying the boost, the volume must follow the level alone, or the boost
    // would count twice. At level 0.5 and boost 200 that gives 50.00, but 63.00 under soft gain.
    auto gain = run(softGainCommand(m_softGain ? m_boost : 100, m_level));
    co_await gain;
}

AudioBoost *audioBoostFor(PlayerBackend *player)
{
    if (!player)
        return nullptr;
    // Found again by the object name that the constructor sets; changing that name would create a
    // second boost for the same player.
    if (auto *existing = player->findChild<AudioBoost *>(kBoostObjectName, Qt::FindDirectChildrenOnly))
        return existing;
    QPointer<PlayerBackend> weak(player);
    return new AudioBoost([weak](QVariantList command) { return boostRunOnPlayer(weak, command); }, player);
}

// ---------------------------------------------------------------- control

AudioBoostControlState::AudioBoostControlState(QObject *parent) : QObject(parent) {}

void AudioBoostControlState::setPlayer(PlayerBackend *player)
{
    if (player == m_player)
        return;
    // Without this, the previous player's boost would go on triggering changed() here.
    if (m_boost)
        disconnect(m_boost, nullptr, this, nullptr);
    m_player = player;
    m_boost = audioBoostFor(player);
    if (m_boost)
        connect(m_boost, &AudioBoost::changed, this, &AudioBoostControlState::changed);
    Q_EMIT changed();
}

int AudioBoostControlState::boostValue() const
{
    return m_boost ? int(std::lround(m_boost->boost())) : 100;
}

QString AudioBoostControlState::heading() const
{
    return QStringLiteral("Audio boost: %1%").arg(boostValue());
}

QString AudioBoostControlState::hint() const
{
    if (!m_message.isEmpty())
        return m_message;
    if (m_applying)
        return QStringLiteral("Applying boost…");
    if (m_boost && m_boost->softGain())
        return QStringLiteral("100% is normal. Boost quiet audio up to 200%. Loud scenes may distort.");
    return QStringLiteral("100% is normal. Boost quiet audio up to 200% with peak limiting.");
}

void AudioBoostControlState::choose(int boost)
{
    auto choosing = chooseTask(boost);
    Q_UNUSED(choosing);
}

QCoro::Task<> AudioBoostControlState::chooseTask(int boost)
{
    QPointer<AudioBoostControlState> self(this);
    m_message.clear();
    m_applying = true;
    Q_EMIT changed();
    bool failed = false;
    try {
        if (!m_boost)
            throw std::runtime_error("Audio processing unavailable");
        auto setting = m_boost->set(boost);
        co_await setting;
    } catch (...) {
        // Only noted here, because the control itself may be gone and must be tested before a
        // member is written.
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        m_message = QStringLiteral("Boost could not be applied. Normal volume still works.");
    m_applying = false;
    Q_EMIT changed();
}

} // namespace qv
