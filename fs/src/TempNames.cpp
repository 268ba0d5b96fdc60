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

} // namespace tovra::fs
