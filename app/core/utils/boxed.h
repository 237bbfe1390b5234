#pragma once
// An optional value kept on the heap: as small as one pointer when empty,
// and shared by its copies until one of them is changed. For a record held
// by the thousand whose larger parts most of them leave out (a chat's
// message and its card, poll or quote), inline optionals would cost every
// record the full size of each part.
//
// Reads as std::optional does: has_value(), a test in a condition, * and ->,
// value_or(); assigning a value, std::nullopt or an optional. Two are equal
// when both are empty or both hold equal values.
#include <memory>
#include <optional>
#include <utility>

namespace qv {

template <typename T>
class Boxed {
public:
    Boxed() = default;
    Boxed(std::nullopt_t) {}
    Boxed(const T &value) : m_value(std::make_shared<T>(value)) {}
    Boxed(T &&value) : m_value(std::make_shared<T>(std::move(value))) {}
    Boxed(const std::optional<T> &value)
    {
        if (value)
            m_value = std::make_shared<T>(*value);
    }

    Boxed &operator=(std::nullopt_t)
    {
        m_value.reset();
        return *this;
    }

    bool has_value() const { return m_value != nullptr; }
    explicit operator bool() const { return has_value(); }

    const T &operator*() const { return *m_value; }
    const T *operator->() const { return m_value.get(); }
    // A change goes to this copy alone: a value shared with other copies is
    // copied first.
    T &operator*() { return *detached(); }
    T *operator->() { return detached(); }

    T value_or(T fallback) const { return m_value ? *m_value : std::move(fallback); }

    friend bool operator==(const Boxed &a, const Boxed &b)
    {
        if (a.m_value == b.m_value)
            return true;
        return a.m_value && b.m_value && *a.m_value == *b.m_value;
    }

private:
    T *detached()
    {
        if (m_value && m_value.use_count() > 1)
            m_value = std::make_shared<T>(*m_value);
        return m_value.get();
    }

    std::shared_ptr<T> m_value;
};

} // namespace qv
