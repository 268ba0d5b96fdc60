// The result of an archive operation that can fail: ok, or a reason a person can read and, when a
// system call failed, its error number.
#pragma once

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace tovra::lha
{

class Status
{
  public:
    static Status Ok() { return Status(); }
    static Status Fail(std::string reason, int nErrno = 0)
    {
        return Status(std::move(reason), nErrno);
    }
    // A system call just failed: `what`, the system's text for errno, and errno itself. The
    // text comes from the generic category, which is safe on the encoder's threads (strerror
    // need not be).
    static Status SystemFailure(const std::string& what)
    {
        const int nErrno = errno;
        return Status(what + ": " + std::generic_category().message(nErrno), nErrno);
    }

    [[nodiscard]] bool ok() const { return m_strReason.empty(); }
    explicit operator bool() const { return ok(); }
    // Empty when ok.
    [[nodiscard]] const std::string& reason() const { return m_strReason; }
    // The C library's error number (errno) of the system call that failed; 0 when none did or
    // it is not known.
    [[nodiscard]] int errorNumber() const { return m_nErrno; }

  private:
    Status() = default;
    Status(std::string reason, int nErrno)
        : m_strReason(reason.empty() ? std::string("unknown error") : std::move(reason)),
          m_nErrno(nErrno)
    {
    }
    std::string m_strReason;
    int m_nErrno = 0;
};

} // namespace tovra::lha
