#pragma once
// Values kept on the heap and shared by their copies until one of them is
// changed, for records held by the thousand (a chat's messages):
//
// - Boxed<T>, an optional: as small as one pointer when empty, for the larger
//   parts most records leave out (a message's card, poll or quote). Reads as
//   std::optional does: has_value(), a test in a condition, * and ->,
//   value_or(); assigning a value, std::nullopt or an optional. Two are equal
//   when both are empty or both hold equal values.
// - Shared<T>, always holding a value (T's default when none was given): for
//   a part that many records repeat (a message's author), which then costs
//   each of them one pointer. Reads through * and ->; isSharedWith() tells
//   whether two hold the very same copy. Two are equal when their values are.
#include <memory>
#include <optional>
#include <utility>

namespace qv {

namespace detail {

// The heap copy behind Boxed and Shared.
template <typename T>
class CowValue {
public:
    CowValue() = default;
    explicit CowValue(std::shared_ptr<T> value) : m_value(std::move(value)) {}

    const T *get() const { return m_value.get(); }
    // A change goes to this copy alone: a value shared with other copies is
    // copied first.
    T *detached()
    {
        if (m_value && m_value.use_count() > 1)
            m_value = std::make_shared<T>(*m_value);
        return m_value.get();
    }
    void reset() { m_value.reset(); }
    bool sameCopy(const CowValue &other) const { return m_value == other.m_value; }

    // Both empty, or both holding equal values.
    friend bool operator==(const CowValue &a, const CowValue &b)
    {
        if (a.m_value == b.m_value)
            return true;
        return a.m_value && b.m_value && *a.m_value == *b.m_value;
    }

private:
    std::shared_ptr<T> m_value;
};

} // namespace detail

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
            m_value = detail::CowValue<T>(std::make_shared<T>(*value));
    }

    Boxed &operator=(std::nullopt_t)
    {
        m_value.reset();
        return *this;
    }

    bool has_value() const { return m_value.get() != nullptr; }
    explicit operator bool() const { return has_value(); }

    const T &operator*() const { return *m_value.get(); }
    const T *operator->() const { return m_value.get(); }
    T &operator*() { return *m_value.detached(); }
    T *operator->() { return m_value.detached(); }

    T value_or(T fallback) const { return has_value() ? **this : std::move(fallback); }

    friend bool operator==(const Boxed &a, const Boxed &b) { return a.m_value == b.m_value; }

private:
    detail::CowValue<T> m_value;
};

template <typename T>
class Shared {
public:
    Shared() : m_value(empty()) {}
    Shared(const T &value) : m_value(std::make_shared<T>(value)) {}
    Shared(T &&value) : m_value(std::make_shared<T>(std::move(value))) {}

    const T &operator*() const { return *m_value.get(); }
    const T *operator->() const { return m_value.get(); }
    T &operator*() { return *m_value.detached(); }
    T *operator->() { return m_value.detached(); }

    bool isSharedWith(const Shared &other) const { return m_value.sameCopy(other.m_value); }

    friend bool operator==(const Shared &a, const Shared &b) { return a.m_value == b.m_value; }

private:
    // The one default value the records given none hold. It is never
    // changed: holding it, this copy and the default itself share it, so a
    // change copies it first.
    static detail::CowValue<T> empty()
    {
        static const std::shared_ptr<T> value = std::make_shared<T>();
        return detail::CowValue<T>(value);
    }

    detail::CowValue<T> m_value;
};

} // namespace qv
