// Small owners and helpers over the Firebird 3 OO API; only the db layer includes this.
#pragma once

#include "db/Error.h"

#include <firebird/Interface.h>

#include <utility>

namespace db::fb {

Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();

/// The codes, strings and system error number of a status vector.
ServerStatus serverStatus(const intptr_t* vector);

/// Throws db::Error from a failed status vector, formatted by the client library.
[[noreturn]] void raise(Firebird::IStatus* status);

/// Status holder for one call sequence; disposes its status on destruction.
class Status {
public:
    Status() : m_status(master()->getStatus()), m_wrapper(m_status) {}
    ~Status() { m_status->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* operator&() { return &m_wrapper; }
    Firebird::CheckStatusWrapper* get() { return &m_wrapper; }
    /// Raises db::Error when the last call failed.
    void check() {
        if (m_wrapper.getState() & Firebird::IStatus::STATE_ERRORS)
            raise(m_status);
    }
    bool failed() const { return m_wrapper.getState() & Firebird::IStatus::STATE_ERRORS; }
    void clear() { m_wrapper.init(); }

private:
    Firebird::IStatus* m_status;
    Firebird::CheckStatusWrapper m_wrapper;
};

/// Reference-counted interface pointer released on destruction.
template <typename T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : m_p(p) {}
    ~Ref() { reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) { reset(); m_p = std::exchange(o.m_p, nullptr); }
        return *this;
    }
    void reset(T* p = nullptr) {
        if (m_p) m_p->release();
        m_p = p;
    }
    T* release() { return std::exchange(m_p, nullptr); }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

} // namespace db::fb
