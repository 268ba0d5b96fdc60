// Runs an action when it leaves scope, on every path (return, error, exception).
#pragma once

#include <functional>
#include <utility>

namespace tovra::core
{

// Runs its action when it leaves scope, on every path.
class CScopeExit
{
  public:
    CScopeExit() = default;
    explicit CScopeExit(std::function<void()> action) : m_action(std::move(action)) {}
    CScopeExit(const CScopeExit&)            = delete;
    CScopeExit& operator=(const CScopeExit&) = delete;
    CScopeExit& operator=(CScopeExit&& other) noexcept
    {
        Run();
        m_action       = std::move(other.m_action);
        other.m_action = nullptr;
        return *this;
    }
    ~CScopeExit() { Run(); }

  private:
    void Run()
    {
        if (m_action)
        {
            std::function<void()> action = std::move(m_action);
            m_action                     = nullptr;
            action();
        }
    }
    std::function<void()> m_action;
};

} // namespace tovra::core
