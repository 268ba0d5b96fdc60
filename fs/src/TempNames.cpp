/*
 * Builds and reads back the names of temporary files and folders. The process id in a name lets a
 * later clean-up ask whether the owner still runs, and the random end keeps names within one
 * process apart. Building and parsing must agree on the layout, or leftovers go unrecognised.
 */
#include "TempNames.h"

#include <chrono>
#include <random>

namespace tovra::fs
{

std::string RandomSuffix()
{
    static constexpr char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{static_cast<std::uint64_t>(device()),
                           static_cast<std::uint64_t>(device()), CurrentProcessId(),
                           static_cast<std::uint64_t>(
                               std::chrono::steady_clock::now().time_since_epoch().count())};
        return std::mt19937_64(seed);
    }();
    // sizeof counts the closing NUL: 62 characters make 63, so the last index is 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    std::string suffix(6, 'X');
    for (char& c : suffix)
        c = kChars[pick(generator)];
    return suffix;
}

std::string OwnedPrefix(std::string_view prefix)
{
    return std::string(prefix) + std::to_string(CurrentProcessId()) + "-";
}

std::optional<StaleName> ParseStaleName(std::string_view name, std::string_view prefix)
{
    if (name.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    StaleName stale;
    const std::string tempPrefix = std::string(prefix) + "tmp-";
    stale.bTempFile              = name.substr(0, tempPrefix.size()) == tempPrefix;
    // "<pid>-<rest>": one to nine digits, a dash, something after it.
    const std::string_view text = name.substr(stale.bTempFile ? tempPrefix.size() : prefix.size());
    const std::size_t dash      = text.find('-');
    // Nine digits at most keep the id below 2^31, so a cast to a 32-bit pid keeps its value.
    // "12-Ab" passes; "-Ab" and "12-" do not.
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 >= text.size())
        return std::nullopt;
    for (std::size_t i = 0; i < dash; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        stale.owner = stale.owner * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    if (stale.owner == 0)
        return std::nullopt;
    return stale;
}

} // namespace tovra::fs
