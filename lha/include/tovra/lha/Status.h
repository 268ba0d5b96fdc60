// The result of an archive operation that can fail: ok, or a reason a person can read.
#pragma once

#include <string>
#include <utility>

namespace tovra::lha
{

class Status
{
  public:
    static Status Ok() { return Status(); }
    static Status Fail(std::string reason) { return Status(std::move(reason)); }

    [[nodiscard]] bool ok() const { return m_strReason.empty(); }
    explicit operator bool() const { return ok(); }
    // Empty when ok.
    [[nodiscard]] const std::string& reason() const { return m_strReason; }

  private:
    Status() = default;
    explicit Status(std::string reason)
        : m_strReason(reason.empty() ? std::string("unknown error") : std::move(reason))
    {
    }
    std::string m_strReason;
};

} // namespace tovra::lha
