#pragma once
// The layout rule of the whole client: the wide desktop layout (with the
// sidebar) applies from 900 logical pixels of window width; height does not matter.
namespace qv {

struct DesktopSidebar {
    static constexpr double kWideFrom = 900.0;
    static constexpr bool wideFor(double width) { return width >= kWideFrom; }
};

} // namespace qv
