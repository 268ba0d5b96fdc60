// Results of the file layer: success, or an error that says what failed and why.
//
// Nothing in tovra::fs throws. Every call that can fail returns a Status or a Result<T>; the Error
// inside carries a kind that callers can test without knowing the platform, the system's own error
// number, and a reason written for a person ("cannot create a file in /out: No space left on
// device").
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tovra::fs
{

// What went wrong, in terms a caller acts on. `Other` covers every failure without its own kind.
enum class ErrorKind
{
    Other,
    NotFound,       // the path or a folder on its way does not exist
    Exists,         // the name is taken (create-exclusive, no-replace commit)
    NoSpace,        // the disk or the quota is full
    AccessDenied,   // permissions or a read-only file system
    NotRegularFile, // a FIFO, device, socket or folder where a regular file was asked for
    SymbolicLink,   // a symbolic link where none may be followed or replaced
    NotAFolder,     // a file where a folder was expected
    Busy,           // a lock is held by someone else
    TimedOut,       // waited for a lock and gave up
};

struct Error
{
    ErrorKind kind = ErrorKind::Other;
    int code       = 0; // errno on POSIX, GetLastError() on Windows; 0 when no system call failed
    std::string reason; // never empty
};

class [[nodiscard]] Status
{
  public:
    Status() = default; // success
    Status(Error error) : m_error(std::move(error)), m_bFailed(true) {}
    static Status Ok() { return {}; }

    [[nodiscard]] bool ok() const { return !m_bFailed; }
    explicit operator bool() const { return ok(); }
    // Only meaningful when !ok().
    [[nodiscard]] const Error& error() const { return m_error; }
    [[nodiscard]] ErrorKind kind() const { return m_error.kind; }
    [[nodiscard]] int code() const { return m_error.code; }
    // Empty when ok.
    [[nodiscard]] const std::string& reason() const { return m_error.reason; }

  private:
    Error m_error;
    bool m_bFailed = false;
};

template <class T> class [[nodiscard]] Result
{
  public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Error error) : m_value(std::move(error)) {}

    [[nodiscard]] bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    [[nodiscard]] T& value() & { return std::get<0>(m_value); }
    [[nodiscard]] const T& value() const& { return std::get<0>(m_value); }
    [[nodiscard]] T&& value() && { return std::get<0>(std::move(m_value)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // The error; only when !ok().
    [[nodiscard]] const Error& error() const { return std::get<1>(m_value); }
    [[nodiscard]] ErrorKind kind() const { return error().kind; }
    [[nodiscard]] int code() const { return error().code; }
    [[nodiscard]] const std::string& reason() const { return error().reason; }
    // The error as a Status (a failure), for passing it up.
    [[nodiscard]] Status status() const { return ok() ? Status() : Status(error()); }

  private:
    std::variant<T, Error> m_value;
};

// The system's text for an error number (errno on POSIX, GetLastError() on Windows), e.g.
// "No space left on device". Thread-safe; never empty.
[[nodiscard]] std::string ErrnoText(int code);

// The kind a system error number falls into.
[[nodiscard]] ErrorKind KindOfErrno(int code);

// An Error for a failed system call: `what` + ": " + ErrnoText(code), with the kind from the code.
[[nodiscard]] Error SystemError(const std::string& what, int code);

} // namespace tovra::fs
