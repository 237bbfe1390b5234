/*
 * Reads and sets a player's output level through libmpv's "ao-volume" property, converting between
 * its percentages and levels of 0 to 1. A replaceable factory decides which implementation a
 * player gets. Every failure comes back as an empty optional or false.
 */
#include "system_volume.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {
SystemVolume::Factory &systemVolumeFactory()
{
    static SystemVolume::Factory factory;
    return factory;
}
} // namespace

std::unique_ptr<SystemVolume> SystemVolume::forPlayer(PlayerBackend *player)
{
    // An empty factory, which is the initial state, selects the libmpv implementation; setting an
    // empty one again restores that.
    if (systemVolumeFactory())
        return systemVolumeFactory()(player);
    return std::make_unique<MpvStreamVolume>(player);
}

void SystemVolume::setFactoryForTest(Factory factory)
{
    systemVolumeFactory() = std::move(factory);
}

MpvStreamVolume::MpvStreamVolume(PlayerBackend *player)
    : m_player(player)
{
}

std::optional<double> MpvStreamVolume::levelOf(const QVariant &aoVolume)
{
    if (!aoVolume.isValid() || aoVolume.isNull())
        return std::nullopt;
    bool ok = false;
    const double percent = aoVolume.toDouble(&ok);
    // The finite check matters because std::clamp would pass NaN through unchanged.
    if (!ok || !std::isfinite(percent))
        return std::nullopt;
    // 45 becomes 0.45, and 130 is capped at 1.0.
    return std::clamp(percent / 100.0, 0.0, 1.0);
}

QCoro::Task<std::optional<double>> MpvStreamVolume::read()
{
    if (!m_player || m_player->isDisposed())
        co_return std::nullopt;
    const std::optional<double> level = levelOf(m_player->playerProperty(QStringLiteral("ao-volume")));
    co_return level;
}

QCoro::Task<bool> MpvStreamVolume::set(double level)
{
    QPointer<PlayerBackend> player = m_player;
    if (!player || player->isDisposed())
        co_return false;
    try {
        auto setting = player->setPlayerProperty(QStringLiteral("ao-volume"), std::clamp(level, 0.0, 1.0) * 100.0);
        co_await setting;
    } catch (...) {
        co_return false;
    }
    co_return true;
}

} // namespace qv
